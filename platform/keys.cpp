#include "platform/keys.h"

#include <cstdlib>

#include "platform/ascii.h"
#include "platform/fatal.h"
#include "platform/terminal.h"

namespace {

// clang-format off
// Scan codes of the US keyboard for the printable characters 0x20..0x7E,
// one row per eight characters.
constexpr uint8_t kScanCodes[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

int scan_code(uint8_t ch) {
  return ch >= 0x20 && ch <= 0x7E ? kScanCodes[ch - 0x20] : 0;
}


// A control byte as the keyboard gave it.  Line feed is Ctrl-Enter: that
// is what a terminal sends for it, and what the kit asks for to accept.
int control_key(uint8_t byte) {
  switch (byte) {
    case 0x0D: return kKeyEnter;
    case 0x0A: return kKeyCtrlEnter;
    case 0x09: return kKeyTab;
    case 0x08: case 0x7F: return kKeyBackspace;
    case 0x1B: return kKeyEsc;
    case 0x00: return 0x0300;                  // Ctrl-@
    case 0x1C: return 0x2B1C;                  // Ctrl-backslash
    case 0x1D: return 0x1B1D;                  // Ctrl-]
    case 0x1E: return 0x071E;                  // Ctrl-^
    case 0x1F: return 0x0C1F;                  // Ctrl-_
    default: return (scan_code(static_cast<uint8_t>('a' + byte - 1)) << 8) | byte;
  }
}

// clang-format on
int byte_key(uint8_t byte) {
  if (byte < 0x20 || byte == 0x7F) return control_key(byte);
  return key_for_char(byte);
}

// Modifier bits of the terminal's reports: the parameter minus one.
constexpr int kModShift = 1;
constexpr int kModAlt = 2;
constexpr int kModCtrl = 4;

// A key reported by its character code with modifiers (CSI 27;m;c ~ and
// CSI c;m u).
int modified_key(long code, int modifiers) {
  bool ctrl = modifiers & kModCtrl;
  if (code == 13) return ctrl ? kKeyCtrlEnter : kKeyEnter;
  if (code == 9) return (modifiers & kModShift) ? kKeyShiftTab : kKeyTab;
  if (code == 27) return kKeyEsc;
  if (code == 8 || code == 127) return kKeyBackspace;
  if (code < 0 || code > 0x10FFFF) return 0;
  if (ctrl && is_letter(static_cast<int>(code)))
    return control_key(static_cast<uint8_t>(code & 0x1F));
  if ((modifiers & kModAlt) && code < 0x80) return alt_key_for_char(static_cast<uint8_t>(code));
  if (code >= 0x20 && code < 0x7F) return key_for_char(static_cast<uint8_t>(code));
  if (code >= 0x80) {
    uint8_t ch = unicode_to_cp437(static_cast<char32_t>(code));
    return ch >= 0x80 ? key_for_char(ch) : 0;
  }
  return 0;
}

// clang-format off
// Cursor and editing keys with Ctrl: the BIOS has their own codes.
int with_ctrl(int key, int modifiers) {
  if (!(modifiers & kModCtrl)) return key;
  switch (key) {
    case kKeyLeft: return kKeyCtrlLeft;
    case kKeyRight: return kKeyCtrlRight;
    case kKeyUp: return kKeyCtrlUp;
    case kKeyDown: return kKeyCtrlDown;
    case kKeyHome: return kKeyCtrlHome;
    case kKeyEnd: return kKeyCtrlEnd;
    case kKeyPgUp: return kKeyCtrlPgUp;
    case kKeyPgDn: return kKeyCtrlPgDn;
    default: return key;
  }
}

// The fixed keys of the terminal's sequences, one row a key.
struct NumberKey {
  long number;
  int key;
};
struct FinalKey {
  uint8_t final;
  int key;
};

// CSI <n> ~ keys.  F10 counts as Ctrl-Enter: terminals that report no
// modified Enter still give the user a way to accept a form.
constexpr NumberKey kTildeKeys[] = {
    {1,  kKeyHome},
    {7,  kKeyHome},
    {2,  kKeyIns},
    {3,  kKeyDel},
    {4,  kKeyEnd},
    {8,  kKeyEnd},
    {5,  kKeyPgUp},
    {6,  kKeyPgDn},
    {11, kKeyF1},
    {12, kKeyF1 + 0x100},
    {13, kKeyF1 + 0x200},
    {14, kKeyF1 + 0x300},
    {15, kKeyF1 + 0x400},
    {17, kKeyF1 + 0x500},
    {18, kKeyF1 + 0x600},
    {19, kKeyF1 + 0x700},
    {20, kKeyF1 + 0x800},
    {21, kKeyCtrlEnter},  // F10
    {23, kKeyF11},
    {24, kKeyF12},
};

// Final letters of CSI and SS3 sequences.
constexpr FinalKey kLetterKeys[] = {
    {'A', kKeyUp},
    {'B', kKeyDown},
    {'C', kKeyRight},
    {'D', kKeyLeft},
    {'H', kKeyHome},
    {'F', kKeyEnd},
    {'P', kKeyF1},
    {'Q', kKeyF1 + 0x100},
    {'R', kKeyF1 + 0x200},
    {'S', kKeyF1 + 0x300},
    {'Z', kKeyShiftTab},
};

// The Linux console's function keys: "\e[[A" .. "\e[[E".
constexpr FinalKey kLinuxConsoleKeys[] = {
    {'A', kKeyF1},
    {'B', kKeyF1 + 0x100},
    {'C', kKeyF1 + 0x200},
    {'D', kKeyF1 + 0x300},
    {'E', kKeyF1 + 0x400},
};

int tilde_key(long number) {
  for (const NumberKey& row : kTildeKeys)
    if (row.number == number) return row.key;
  return 0;
}

template <size_t N>
int final_key(const FinalKey (&table)[N], uint8_t final) {
  for (const FinalKey& row : table)
    if (row.final == final) return row.key;
  return 0;
}

int letter_key(uint8_t final) { return final_key(kLetterKeys, final); }
int linux_console_key(uint8_t letter) { return final_key(kLinuxConsoleKeys, letter); }

// clang-format on
// The longest sequence kept; anything longer is no key and is skipped
// to its final byte.
constexpr size_t kMaxSequence = 48;

bool is_parameter(uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }
bool is_final(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

// Numbers of a CSI parameter text: "1;5" -> {1, 5}; empty fields are -1.
// Sub-parameters after ":" are ignored.
std::vector<long> parameters(std::string_view text) {
  std::vector<long> values;
  long value = -1;
  bool in_sub = false;
  for (char ch : text) {
    if (ch == ';') {
      values.push_back(value);
      value = -1;
      in_sub = false;
    } else if (ch == ':') {
      in_sub = true;
    } else if (ch >= '0' && ch <= '9' && !in_sub) {
      value = (value < 0 ? 0 : value) * 10 + (ch - '0');
      if (value > 0x7FFFFF) value = 0x7FFFFF;
    }
  }
  values.push_back(value);
  return values;
}

long parameter(const std::vector<long>& values, size_t index, long fallback) {
  return index < values.size() && values[index] >= 0 ? values[index] : fallback;
}

int utf8_length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

int key_for_char(uint8_t ch) { return (scan_code(ch) << 8) | ch; }

int alt_key_for_char(uint8_t ch) {
  if (ch >= '1' && ch <= '9') return (0x78 + ch - '1') << 8;
  if (ch == '0') return 0x8100;
  if (is_letter(ch)) return scan_code(ch) << 8;
  return 0;
}

// A mouse report, X10 or SGR alike: the wheel scrolls as Up and Down, the
// left button points at a place, the right one is Esc; movement with a
// button held and the middle button are nothing.
void KeyDecoder::emit_mouse(long button, int row, int column) {
  if (button & 64)
    emit(button & 1 ? kKeyDown : kKeyUp);
  else if (button & 32)
    return;
  else if ((button & 3) == 0)
    emit(kKeyMouseLeft, row, column);
  else if ((button & 3) == 2)
    emit(kKeyEsc);
}

void KeyDecoder::emit(int key, int row, int column) {
  if (key == 0) return;
  if (key == kKeyMouseLeft && (row < 0 || column < 0)) return;  // no place on the screen
  ready_.push_back({key, row, column});
}

void KeyDecoder::feed(uint8_t byte) {
  if (skipping_) {
    // The rest of an overlong sequence, up to its final byte.
    if (is_final(byte)) {
      skipping_ = false;
    } else if (!is_parameter(byte)) {
      skipping_ = false;
      feed(byte);
    }
    return;
  }
  held_.push_back(static_cast<char>(byte));
  decode_held(false);
}

void KeyDecoder::feed(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) feed(bytes[i]);
}

void KeyDecoder::expire() { decode_held(true); }

bool KeyDecoder::next(KeyEvent& event) {
  if (ready_.empty()) return false;
  event = ready_.front();
  ready_.pop_front();
  return true;
}

void KeyDecoder::clear() {
  held_.clear();
  ready_.clear();
  skipping_ = false;
}

// Decodes what is held as far as it goes.  With `final` set no more bytes
// of the same sequence will come.
void KeyDecoder::decode_held(bool final) {
  while (!held_.empty()) {
    const bool more =
        static_cast<uint8_t>(held_[0]) == 0x1B ? decode_escape(final) : decode_character(final);
    if (!more) return;
  }
}

// A byte that is no Esc: ASCII or control as it is, UTF-8 as the CP437
// character it shows (none when CP437 has no such character).
bool KeyDecoder::decode_character(bool final) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(held_[i]); };
  uint8_t first = byte(0);
  if (first < 0x80) {
    emit(byte_key(first));
    held_.erase(0, 1);
    return true;
  }
  int length = utf8_length(first);
  if (length == 0) {
    held_.erase(0, 1);
    return true;
  }
  size_t have = 1;
  while (have < held_.size() && have < static_cast<size_t>(length) && (byte(have) & 0xC0) == 0x80)
    ++have;
  if (have < static_cast<size_t>(length)) {
    if (have == held_.size() && !final) return false;
    held_.erase(0, have);  // broken character
    return true;
  }
  char32_t code = first & (0xFF >> (length + 1));
  for (int i = 1; i < length; ++i) code = (code << 6) | (byte(i) & 0x3F);
  uint8_t ch = unicode_to_cp437(code);
  if (ch >= 0x80) emit(key_for_char(ch));
  held_.erase(0, static_cast<size_t>(length));
  return true;
}

// Esc: alone, Alt with a key, or the start of a CSI or SS3 sequence.
bool KeyDecoder::decode_escape(bool final) {
  if (held_.size() == 1) {
    if (!final) return false;
    emit(kKeyEsc);
    held_.clear();
    return false;
  }
  uint8_t second = static_cast<uint8_t>(held_[1]);
  if (second == '[' || second == 'O') return decode_introduced(final);
  if (second == 0x1B) {
    emit(kKeyEsc);
    held_.erase(0, 1);
    return true;
  }
  if (second >= 0x20 && second < 0x7F) {
    emit(alt_key_for_char(second));
    held_.erase(0, 2);
    return true;
  }
  // Esc before a control byte or a non-ASCII byte: two keys.
  emit(kKeyEsc);
  held_.erase(0, 1);
  return true;
}

// "\e[" or "\eO" and what follows: the fixed forms first (SS3 keys, the
// X10 mouse report, the Linux console's function keys), then parameters
// up to a final byte.
bool KeyDecoder::decode_introduced(bool final) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(held_[i]); };
  uint8_t second = byte(1);
  if (held_.size() == 2) {
    if (!final) return false;
    emit(kKeyEsc);  // Esc, then "[" or "O" typed on its own
    held_.erase(0, 1);
    return true;
  }
  if (second == 'O') {
    uint8_t third = byte(2);
    if (is_final(third)) {
      emit(third == 'M' ? kKeyEnter : letter_key(third));  // "\eOM": the keypad's Enter
      held_.erase(0, 3);
      return true;
    }
    if (!is_parameter(third)) {
      held_.erase(0, 2);  // broken off: the byte after it stands alone
      return true;
    }
    // SS3 with a modifier ("\eO5P"): parameters, then the final byte.
  }
  // X10 mouse report: "\e[M" and three bytes of button, column, row.
  if (second == '[' && byte(2) == 'M') {
    if (held_.size() < 6) {
      if (!final) return false;
      held_.clear();
      return false;
    }
    int button = byte(3) - 32;
    int column = byte(4) - 33;
    int row = byte(5) - 33;
    held_.erase(0, 6);
    emit_mouse(button, row, column);
    return true;
  }
  // Linux console function keys: "\e[[A" .. "\e[[E".
  if (second == '[' && byte(2) == '[') {
    if (held_.size() < 4) {
      if (!final) return false;
      held_.clear();
      return false;
    }
    emit(linux_console_key(byte(3)));
    held_.erase(0, 4);
    return true;
  }
  size_t end = 2;
  while (end < held_.size() && is_parameter(byte(end))) ++end;
  if (end == held_.size()) {
    if (final) {
      held_.clear();
      return false;
    }
    if (held_.size() > kMaxSequence) {
      held_.clear();
      skipping_ = true;
    }
    return false;
  }
  uint8_t last = byte(end);
  if (!is_final(last)) {
    // Broken off by a control byte: drop the sequence, keep the byte.
    held_.erase(0, end);
    return true;
  }
  decode_sequence(second, std::string_view(held_).substr(2, end - 2), last);
  held_.erase(0, end + 1);
  return true;
}

void KeyDecoder::decode_sequence(uint8_t introducer, std::string_view text, uint8_t final_byte) {
  if (!text.empty() && text[0] == '<' && introducer == '[') {
    // SGR mouse report: "\e[<b;x;yM" pressed, "...m" released.
    if (final_byte != 'M') return;
    std::vector<long> values = parameters(text.substr(1));
    long button = parameter(values, 0, 0);
    int column = static_cast<int>(parameter(values, 1, 1)) - 1;
    int row = static_cast<int>(parameter(values, 2, 1)) - 1;
    emit_mouse(button, row, column);
    return;
  }
  if (!text.empty() && (text[0] < '0' || text[0] > ';')) return;  // private reports
  std::vector<long> values = parameters(text);
  int modifiers = static_cast<int>(parameter(values, 1, 1) - 1);
  if (modifiers < 0) modifiers = 0;
  switch (final_byte) {
    case '~':
      if (parameter(values, 0, 0) == 27) {
        emit(modified_key(parameter(values, 2, 0), modifiers));
      } else {
        emit(with_ctrl(tilde_key(parameter(values, 0, 0)), modifiers));
      }
      return;
    case 'u':
      emit(modified_key(parameter(values, 0, 0), modifiers));
      return;
    default:
      emit(with_ctrl(letter_key(final_byte), modifiers));
      return;
  }
}

ScriptedKeys::ScriptedKeys(std::initializer_list<int> keys) {
  for (int key : keys) add(key);
}

void ScriptedKeys::add(int key) { keys_.push_back({key, -1, -1}); }

void ScriptedKeys::add_mouse(int key, int row, int column) { keys_.push_back({key, row, column}); }

void ScriptedKeys::add_text(std::string_view text) {
  for (char ch : text) add(byte_key(static_cast<uint8_t>(ch)));
}

KeyEvent ScriptedKeys::wait_key() {
  if (!keys_.empty()) {
    KeyEvent event = keys_.front();
    keys_.pop_front();
    return event;
  }
  ++reads_past_end_;
  ZAN_ASSERT(reads_past_end_ < kScriptedReadLimit, "keys");
  return {kKeyEsc, -1, -1};
}
