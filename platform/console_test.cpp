/*
 * Checks that a plain console turns screen-style output into lines of text, one for each row
 * written. A table pairs a sequence of console calls with the exact text expected. Each sequence
 * runs on a fresh console that writes into memory, and the two texts are compared whole.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// What a plain console writes for a sequence of calls.
std::string plain_output(const std::function<void(Console&)>& calls) {
  // open_memstream allocates this buffer and keeps both variables current only at a flush or
  // close, so they are read after fclose and the buffer is freed here.
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  {
    // The inner block destroys the console before the stream it was given is closed.
    PlainConsole console(out);
    calls(console);
    console.flush();
  }
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

TEST(PlainConsole, EveryScreenRowIsOneLine) {
  struct Case {
    const char* name;
    std::function<void(Console&)> calls;
    const char* lines;
  };
  const Case cases[] = {
      {"CR LF", [](Console& c) { c.write("one\r\ntwo\r\n"); }, "one\ntwo\n"},
      {"LF CR", [](Console& c) { c.write("\n\rZANRUN - finished\n\r"); }, "\nZANRUN - finished\n"},
      {"LF", [](Console& c) { c.write("a\n\nb\n"); }, "a\n\nb\n"},
      {"CR over a row",
       [](Console& c) {
         c.write("RE-SCAN for A\rRE-SCAN for B\r");
         c.write("done\r\n");
       },
       "RE-SCAN for A\nRE-SCAN for B\ndone\n"},
      {"CR LF split over writes",
       [](Console& c) {
         // The pair is split here, so the console must remember the CR to avoid a blank line.
         c.write("x\r");
         c.write("\ny");
       },
       "x\ny"},
      {"a blank line stays", [](Console& c) { c.write("x\r\n\r\n\ay\r\n"); }, "x\n\n\ay\n"},
      {"a move starts a row",
       [](Console& c) {
         c.move_cursor(1, 1);
         c.write("COMPANY");
         c.move_cursor(1, 2);
         c.write("-------");
         c.set_window(1, 4, 80, 24);
         // Two moves with nothing written between them still end the row just once.
         c.move_cursor(1, 1);
         c.write("IBM\n\r");
       },
       "COMPANY\n-------\nIBM\n"},
      {"a clear starts a row",
       [](Console& c) {
         c.write("before");
         c.clear_screen();
         c.write("after\n");
       },
       "before\nafter\n"},
      {"an answer ends the prompt's row",
       [](Console& c) {
         c.write("Which MSP directory? ");
         c.end_line();
         c.write("Which MSP directory? ");
         c.end_line();
         c.end_line();
       },
       "Which MSP directory? \nWhich MSP directory? \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(plain_output(c.calls), c.lines) << c.name;
}

}  // namespace
