// Reads arbitrary bytes as a help file: the index, every category's pages
// followed to their end, the references on them, and the help window run
// over them with scripted keys.  Nothing may crash or hang.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/keys.h"
#include "setup/kit/help.h"
#include "setup/kit/kit.h"

namespace {

// Where the window test writes its file: one directory per fuzzing
// process, removed at exit.
char g_directory[] = "/tmp/fuzz_help_XXXXXX";
char g_path[sizeof g_directory + 8];

void remove_help_file() {
  std::remove(g_path);
  rmdir(g_directory);
}

const char* help_path() {
  if (g_path[0] == '\0') {
    if (!mkdtemp(g_directory)) std::abort();
    std::snprintf(g_path, sizeof g_path, "%s/ZAN.HLP", g_directory);
    std::atexit(remove_help_file);
  }
  return g_path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  HelpFile file;
  file.load(bytes);
  size_t pages_read = 0;
  for (const HelpIndexEntry& entry : file.index()) {
    if (!file.find(entry.category)) continue;
    uint32_t offset = file.find(entry.category)->offset;
    // Every PgDn moves forward in the file, so the walk ends.
    for (;;) {
      HelpPage page = file.read_page(offset, 17);
      ++pages_read;
      for (const HelpLine& line : page.lines)
        for (const HelpReference& reference : line.references) (void)file.find(reference.name);
      if (!page.has_next) break;
      if (page.next_offset <= offset) std::abort();
      offset = page.next_offset;
    }
    if (pages_read > 4 * size + 16) std::abort();
  }

  // The window, driven by keys taken from the first bytes.
  std::FILE* out = std::fopen(help_path(), "wb");
  if (!out) return 0;
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  static const int kKeys[] = {kKeyPgDn, kKeyPgUp, kKeyDown, kKeyUp, kKeyEnter, kKeyLeft, kKeyRight};
  ScriptedKeys keys;
  for (size_t i = 0; i < size && i < 24; ++i) keys.add(kKeys[data[i] % 7]);
  keys.add(kKeyEsc);
  keys.add(kKeyEsc);
  Kit kit(&keys);
  HelpDefinition definition;
  definition.file_name = help_path();
  kit.define_help(definition);
  int category = file.index().empty() ? 1 : file.index()[size % file.index().size()].category;
  kit.set_help_category(category);
  kit.show_help();
  if (kit.window_count() != 0) std::abort();
  return 0;
}
