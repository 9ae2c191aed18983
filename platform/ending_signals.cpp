#include "platform/ending_signals.h"

#include <unistd.h>

#include "platform/output_file.h"

void catch_ending_signals(void (*handler)(int), EndingSignalActions* previous) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = handler;
  for (size_t i = 0; i < kEndingSignalCount; ++i)
    sigaction(kEndingSignals[i], &action, previous ? &(*previous)[i] : nullptr);
}

void release_ending_signals(const EndingSignalActions& previous) {
  for (size_t i = 0; i < kEndingSignalCount; ++i)
    sigaction(kEndingSignals[i], &previous[i], nullptr);
}

void end_by_signal(int signal_number) {
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void write_to_terminal(const char* bytes, size_t length) {
  (void)write_whole(STDOUT_FILENO, bytes, length);
}
