#include "loader/usage.h"

#include "loader/standard_output.h"
#include "platform/version.h"

namespace {

constexpr const char* kVersionDate = "Apr 09 1992";

// Two literals that join into one line of the screen.
constexpr const char kDirectoryLine[] =
    "      -d       = speci"
    "fication of the path to the M* data directory";

// Each line is printed as a format with the version arguments; only the
// first has conversions.  The example path is a DOS path, backslashes and
// all.
constexpr const char* kUsageLines[] = {
    "  Quorvane (ZANRUN)  Version %d.%02d - %s",
    "  Loads MetaStock and Megatech files with Prodigy Quotes",
    "  USAGE: ZANRUN {-h} {-d [MSPdir]} {-q} {-a f0} {-p} {-v} f1 {..fn}",
    " where -h = this help screen",
    "      -a(or A) = create (or append to) an ASCII format output file",
    kDirectoryLine,
    "      -N [n]   = compute average open_int over [n] days (default 50)",
    "      -p       = print a summary report of all M*  files",
    "      -s       = skip symbols not contained in M*  MASTER file",
    "      -H       = do not divide open_int figures by 100",
    "  MSPdir       = the path to the MSP data directory (default DATA)",
    "  f0           = output file to contain \"ASCII formatted\" quotes",
    "  f1..fn       = files containing Prodigy quotes or",
    "                 Dow Jones Historical Quotes (//HQ)",
    " EXAMPLE : ZANRUN -d a:data_a -a to123.prn \\prodigy\\today",
    "   will convert Prodigy quotes in file 'today', update MSP data on drive a:",
    "        and create an ASCII output file to use in a spreadsheet",
};

}  // namespace

void print_usage(Console& console) {
  for (const char* line : kUsageLines) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
    console.print(line, kVersionMajor, kVersionMinor, kVersionDate);
#pragma GCC diagnostic pop
    console.print("\r\n");
  }
}

RunStatus show_usage(Console& console) {
  print_usage(console);
  console.read_key();
  return RunStatus::stop(standard_output_status(0));
}
