// One capture service as the scan sees it: the entry that each service's
// file defines (its name, how a line of a file of unknown service is
// offered to it, its parsers and its run-wide state), and the one list of
// the entries, in capture_services.cpp.  The scan, the tests and the fuzz
// targets go over that list; adding a service adds its file and one line
// there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/fatal.h"

class LinesAhead;
class TextReader;
struct CaptureRun;
struct QuoteRecord;

// The scan's line buffer: a line is at most 511 bytes, a longer one
// arrives in pieces.
constexpr int kCaptureLineSize = 512;

// Every parser has this shape: the line as read (normally ending in
// "\n"), its length in bytes including the newline, and the scan's work
// record.  Nonzero when the line was taken.
using CaptureParser = int (*)(CaptureRun& run, char* line, int length, QuoteRecord& scratch);

// How a service's run-wide state is made and ended: one kind per state
// type (kServiceStateOf), so that services sharing a type share the state.
struct ServiceStateKind {
  void* (*make)();
  void (*destroy)(void*);
};

template <typename State>
inline constexpr ServiceStateKind kServiceStateOf{
    []() -> void* { return new State(); },
    [](void* state) { delete static_cast<State*>(state); },
};

// When a line of a file whose service is not yet known is offered to a
// service's recogniser.
enum class Recognition : uint8_t {
  first,  // in list order, until one takes the line, which decides...
  later,  // ...then each in list order: the last that takes the same line decides
  last,   // a line that none of the above took, in list order until one takes it
};

struct CaptureServiceEntry {
  const char* name;  // as the summary line prints it
  Recognition recognition;
  CaptureParser recognise;        // offered a line of a file of unknown service
  CaptureParser parse;            // every line of a file of this service...
  CaptureParser parse_declined;   // ...and the lines parse does not take; nullptr: none
  const ServiceStateKind* state;  // what its parsers keep over the run; nullptr: nothing
  // Before any capture of the import is scanned; nullptr: nothing.
  void (*begin_import)(CaptureRun& run) = nullptr;
  // At the end of each file of this service (shown_name as the messages
  // show it); nullptr: nothing.
  void (*finish_file)(CaptureRun& run, const char* shown_name) = nullptr;
  // Once a file is known to be of this service and enough of its text is
  // left: a crew of workers threads to read its lines ahead; nullptr: its
  // lines are read by the scan alone.
  std::unique_ptr<LinesAhead> (*read_ahead)(CaptureRun& run, TextReader& capture,
                                            unsigned workers) = nullptr;
};

// Every capture service, in the order of recognition.
std::span<const CaptureServiceEntry* const> capture_services();

// The run-wide state of every listed service: made fresh with the run and
// owned by it, so nothing leaks between runs.  Nothing here is reset when
// a new capture file begins: a file of a second service finds the parsers
// as the first file left them.
class ServiceStates {
 public:
  ServiceStates();

  // The state of the type that a listed service keeps.
  template <typename State>
  State& of() {
    return *static_cast<State*>(find(&kServiceStateOf<State>));
  }

 private:
  struct Slot {
    const ServiceStateKind* kind;
    std::unique_ptr<void, void (*)(void*)> state;
  };
  // The scan of a file asks mostly for one state, so the last one found
  // is tried first.
  void* find(const ServiceStateKind* kind) {
    if (last_found_ < slots_.size() && slots_[last_found_].kind == kind)
      return slots_[last_found_].state.get();
    for (size_t at = 0; at < slots_.size(); ++at) {
      if (slots_[at].kind == kind) {
        last_found_ = at;
        return slots_[at].state.get();
      }
    }
    assertion_failed("a state that no listed service keeps", "capture_service", __LINE__);
  }

  std::vector<Slot> slots_;
  size_t last_found_ = 0;
};
