# The layering check: every #include "..." of the subsystem folders must
# point at the folder itself or at one below it.  Run by CTest as
#   cmake -DSOURCE_DIR=<tree> -P check_layering.cmake
# and fails, naming each offending line, when an include points up.
#
#   platform/   stands in for DOS: depends on nothing of ours
#   config/     on platform/
#   io/         on platform/
#   interchange/ the interchange file's layouts: on nothing of ours
#   index/      on io/ and platform/
#   loader/     on all of the above
#   setup/kit/  on platform/
#   setup/      on its kit/, config/, interchange/, io/ and platform/ (beside loader/)
#
# Test sources (a name with "test" in it) may also include tests/support/.

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(allowed_platform platform)
set(allowed_config platform config)
set(allowed_io platform io)
set(allowed_interchange interchange)
set(allowed_index platform io index)
set(allowed_loader platform config io interchange index loader)
set(allowed_kit platform kit)
set(allowed_setup platform config io interchange setup kit)

# The layer of a path below the tree: its first folder, setup/kit/ apart.
function(layer_of path out)
  if(path MATCHES "^setup/kit/")
    set(${out} kit PARENT_SCOPE)
  elseif(path MATCHES "^([a-z]+)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/platform/*.h ${SOURCE_DIR}/platform/*.cpp
     ${SOURCE_DIR}/config/*.h ${SOURCE_DIR}/config/*.cpp
     ${SOURCE_DIR}/io/*.h ${SOURCE_DIR}/io/*.cpp
     ${SOURCE_DIR}/interchange/*.h ${SOURCE_DIR}/interchange/*.cpp
     ${SOURCE_DIR}/index/*.h ${SOURCE_DIR}/index/*.cpp
     ${SOURCE_DIR}/loader/*.h ${SOURCE_DIR}/loader/*.cpp
     ${SOURCE_DIR}/setup/*.h ${SOURCE_DIR}/setup/*.cpp)

set(violations 0)
foreach(source ${sources})
  layer_of(${source} layer)
  set(allowed ${allowed_${layer}})
  get_filename_component(name ${source} NAME)
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" target "${line}")
    if(target MATCHES "^tests/support/" AND name MATCHES "test")
      continue()
    endif()
    layer_of(${target} target_layer)
    list(FIND allowed "${target_layer}" found)
    if(found LESS 0)
      message(STATUS "${source}: #include \"${target}\": ${layer} may not depend on "
                     "${target}")
      math(EXPR violations "${violations} + 1")
    endif()
  endforeach()
endforeach()

list(LENGTH sources checked)
if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) against the layering, in ${checked} files")
endif()
message(STATUS "layering holds in ${checked} files")
