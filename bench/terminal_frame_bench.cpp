// How fast the terminal layer turns the kit's screen into terminal bytes
// and the terminal's bytes into keys: a whole frame (the first one, or
// after a resize), a frame where a menu bar moved, and the key decoder
// over a mix of typed text, cursor keys and mouse reports.
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/keys.h"
#include "platform/terminal.h"

namespace {

template <typename Work>
double microseconds_per_run(int runs, Work work) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) work(i);
  std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / runs;
}

}  // namespace

int main() {
  CellGrid screen{};
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i)
    screen[i] =
        Cell{static_cast<uint8_t>(0xB0 + i % 48), static_cast<uint8_t>(i % 7 ? 0x1F : 0x1E)};
  CursorState cursor{10, 10, true};
  size_t bytes = 0;

  FrameWriter whole;
  double whole_us = microseconds_per_run(2000, [&](int) {
    whole.invalidate();
    bytes = whole.frame(screen, cursor).size();
  });
  std::printf("whole frame:       %8.2f us  (%zu bytes)\n", whole_us, bytes);

  FrameWriter moving;
  moving.frame(screen, cursor);
  double bar_us = microseconds_per_run(20000, [&](int run) {
    int row = 8 + 2 * (run % 5);
    for (int column = 19; column < 19 + 33; ++column)
      screen[row * kScreenColumns + column].attribute = run % 2 ? 0x78 : 0x0F;
    bytes = moving.frame(screen, cursor).size();
  });
  std::printf("menu bar moved:    %8.2f us  (%zu bytes)\n", bar_us, bytes);

  std::string input;
  while (input.size() < (1u << 20))
    input += "c:/data/metastock\x1b[A\x1b[B\x1b[27;5;13~\x1b[<0;30;9M\x1b[5~\r";
  KeyDecoder decoder;
  size_t keys = 0;
  double decode_us = microseconds_per_run(10, [&](int) {
    decoder.feed(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    KeyEvent event;
    while (decoder.next(event)) ++keys;
  });
  std::printf("decode 1 MiB:      %8.2f us  (%.1f MB/s, %zu keys a pass)\n", decode_us,
              static_cast<double>(input.size()) / decode_us, keys / 10);
  return 0;
}
