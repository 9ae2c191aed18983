// Feeds arbitrary bytes to the key decoder, with the Esc wait running out
// where the input says so; every key handed out must be a key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KeyDecoder decoder;
  KeyEvent event;
  for (size_t i = 0; i < size; ++i) {
    // 0xFE followed by a byte: the wait for the rest of a sequence ends.
    if (data[i] == 0xFE && i + 1 < size && data[i + 1] == 0xFE) {
      decoder.expire();
      ++i;
    } else {
      decoder.feed(data[i]);
    }
    while (decoder.next(event)) {
      if (event.key == 0) std::abort();
      if (event.key == kKeyMouseLeft && (event.row < 0 || event.column < 0)) std::abort();
    }
  }
  decoder.expire();
  while (decoder.next(event)) {
    if (event.key == 0) std::abort();
  }
  if (decoder.pending()) std::abort();  // nothing is held after the wait
  return 0;
}
