// The signals that end a program at the terminal (Ctrl-C, Ctrl-\, a hang-up,
// a kill), caught the one way both consoles use: a handler gives the
// terminal back as it was found, then the program ends by the signal as
// it would have without the handler.
#pragma once

#include <signal.h>

#include <cstddef>

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr size_t kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// The actions the ending signals had before they were caught.
using EndingSignalActions = struct sigaction[kEndingSignalCount];

// Installs handler for every ending signal; their actions before go to
// previous when it is given.
void catch_ending_signals(void (*handler)(int), EndingSignalActions* previous = nullptr);
// Puts back the actions that catch_ending_signals saved.
void release_ending_signals(const EndingSignalActions& previous);

// From a handler: ends the program by the signal, as if none were caught.
void end_by_signal(int signal_number);

// Async-signal-safe: writes every byte to standard output (write_whole),
// again after an interruption, giving up on any other error.
void write_to_terminal(const char* bytes, size_t length);
