# The format check: every C++ file of the tree must read as clang-format
# writes it with the tree's .clang-format.  Run by CTest as
#   cmake -DSOURCE_DIR=<tree> -P check_format.cmake
# and fails, naming each file that differs; `clang-format -i <file>` mends
# it.  Tables keep their hand layout between // clang-format off and on.
# Without clang-format the check says so and CTest counts it as skipped.

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

find_program(CLANG_FORMAT NAMES clang-format clang-format-14)
if(NOT CLANG_FORMAT)
  message("clang-format not found: the format check is skipped")
  return()
endif()

set(folders platform config io index loader setup tests bench fuzz)
set(patterns)
foreach(folder ${folders})
  list(APPEND patterns ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
endforeach()
file(GLOB_RECURSE sources ${patterns})

# One run over every file; each place that differs is reported on the
# error stream as "<file>:<line>:<column>: error: code should be
# clang-formatted".
execute_process(COMMAND ${CLANG_FORMAT} --style=file --dry-run --Werror ${sources}
                ERROR_VARIABLE report RESULT_VARIABLE status)
set(differing)
string(REGEX MATCHALL "[^\n]+:[0-9]+:[0-9]+: error:" places "${report}")
foreach(place ${places})
  string(REGEX REPLACE ":[0-9]+:[0-9]+: error:$" "" file "${place}")
  file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
  list(APPEND differing ${shown})
endforeach()
list(REMOVE_DUPLICATES differing)
if(NOT status EQUAL 0 AND NOT differing)
  message(FATAL_ERROR "clang-format failed:\n${report}")
endif()

list(LENGTH sources checked)
list(LENGTH differing count)
if(count GREATER 0)
  list(JOIN differing "\n  " listed)
  message(FATAL_ERROR "${count} of ${checked} files differ from clang-format's layout:\n  ${listed}\n"
                      "clang-format -i on them mends it.")
endif()
message(STATUS "all ${checked} files are as clang-format writes them")
