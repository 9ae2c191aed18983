// Every capture service, in the order of recognition: a line of a file
// whose service is not yet known goes to the "first" services in this
// order until one takes it, then to each "later" one (the last that takes
// it decides), and, when none of them took it, to the "last" ones until
// one takes it.  The order decides which service claims a file's first
// lines, so it is part of the behaviour.
#include "loader/capture/capture_service.h"
#include "loader/capture/compuserve.h"
#include "loader/capture/dow_jones.h"
#include "loader/capture/download.h"
#include "loader/capture/genie.h"
#include "loader/capture/prodigy.h"

namespace {

constexpr const CaptureServiceEntry* kCaptureServices[] = {
    &kProdigyService,         // first
    &kHqService,              // first
    &kTradelineService,       // first
    &kGenieClosingService,    // first
    &kGenieQuotesService,     // later
    &kQquoteService,          // later
    &kCimService,             // later
    &kCsvService,             // last
    &kMetastockAsciiService,  // last
};

}  // namespace

std::span<const CaptureServiceEntry* const> capture_services() { return kCaptureServices; }
