#include "loader/capture/service_state.h"

#include "loader/capture/index_tickers.h"

// The index tickers start at their defaults; "ticker.cnf" may rename them
// once the import begins.
ServiceState::ServiceState() { reset_index_tickers(market); }
