// GEnie captures: the closing-quotes display (a "Tick" header and the
// lines of one security, read ahead by the parser) and GEnie Quotes (a
// welcome line, a CUSIP header, a ticker line and comma-separated dated
// quotes).  The entry points are declared with the service state.
#pragma once

#include "loader/capture/service_state.h"
