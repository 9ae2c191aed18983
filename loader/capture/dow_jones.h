// Dow Jones captures: //HQ daily histories under a STOCK or INDUSTRIALS
// line, and //TRADELINE histories under the TRADELINE (R) banner and an
// "Issue:" line.  The entry points are declared with the service state.
#pragma once

#include "loader/capture/service_state.h"
