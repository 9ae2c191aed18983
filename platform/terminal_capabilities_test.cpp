#include "platform/terminal_capabilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets an environment variable (or unsets it) for one case, and puts the
// old value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(TerminalCapabilities, EnvironmentThenTerminfoThenName) {
  struct Case {
    const char* no_color;  // nullptr: unset
    const char* term;      // nullptr: unset
    bool switched_off;
    bool dumb;
    bool colours;
  };
  const Case cases[] = {
      {nullptr, "xterm-256color", false, false, true},
      {"", "xterm-256color", false, false, true},  // an empty NO_COLOR is unset
      {"1", "xterm-256color", true, false, false},
      {nullptr, nullptr, false, false, true},
      {nullptr, "vt100", false, false, false},       // terminfo: no colours
      {nullptr, "xterm-mono", false, false, false},  // terminfo: no colours
      {nullptr, "screen", false, false, true},       // terminfo: 8 colours
      {nullptr, "dumb", false, true, false},
      {nullptr, "zan-unknown-type", false, false, true},  // no entry: by its name
      {nullptr, "zan-unknown-mono", false, false, false},
  };
  for (const Case& c : cases) {
    ScopedVariable no_color("NO_COLOR", c.no_color);
    ScopedVariable term("TERM", c.term);
    const std::string name =
        std::string(c.no_color ? c.no_color : "(unset)") + " " + (c.term ? c.term : "(unset)");
    EXPECT_EQ(colour_switched_off(), c.switched_off) << name;
    EXPECT_EQ(dumb_terminal(), c.dumb) << name;
    EXPECT_EQ(terminal_shows_colours(), c.colours) << name;
  }
}

TEST(TerminalCapabilities, AnsiIndexSwapsBlueAndRed) {
  const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int ibm = 0; ibm < 8; ++ibm) EXPECT_EQ(ansi_colour(ibm), ansi[ibm]) << ibm;
}

}  // namespace
