// The @X table, built once at compile time from the rules that give each key its sequence.
#include <array>
#include <string_view>

#include "doorkit/io/colour_codes.h"

namespace {

constexpr size_t kAtCodeCount = 149;

constexpr char HexDigit(int n) {
  return char(n < 10 ? '0' + n : 'A' + n - 10);
}
constexpr char Digit(int pcColour) {
  return AnsiColourDigits[pcColour];
}

// Appends to a table entry under construction.
struct EntryBuilder {
  AtCode entry{};

  constexpr EntryBuilder& Add(std::string_view text) {
    for (char c : text) entry.sequence[entry.length++] = c;
    return *this;
  }
  constexpr EntryBuilder& Add(char c) {
    entry.sequence[entry.length++] = c;
    return *this;
  }
};

// The sequence of key b f, background b 0-8 and foreground f 0-15.
constexpr AtCode ColourEntry(int b, int f) {
  EntryBuilder e;
  e.entry.key[0] = HexDigit(b);
  e.entry.key[1] = HexDigit(f);
  if (b == 0) {
    // On black: a full reset first.
    e.Add("\x1B[0m");
    e.Add(f < 8 ? "\x1B[0;3" : "\x1B[1;3").Add(Digit(f % 8)).Add('m');
  } else if (b < 8) {
    // The reset of "0;1;4x" leaves light grey, which "1" makes bright white; bright colours
    // other than white set intensity without a reset.
    if (f == 15) {
      e.Add("\x1B[0;1;4").Add(Digit(b)).Add('m');
    } else {
      e.Add(f < 8 ? "\x1B[0;3" : "\x1B[1;3").Add(Digit(f % 8)).Add(";4").Add(Digit(b)).Add('m');
    }
  } else {
    // Blinking on black. Only 88 is bright (dark grey); 89-8F repeat 81-87 at normal intensity.
    if (f == 8) {
      e.Add("\x1B[1;30m");
    } else {
      e.Add("\x1B[0;3").Add(Digit(f % 8)).Add('m');
    }
    e.Add("\x1B[5m");
  }
  return e.entry;
}

constexpr AtCode HostColourEntry(int n) {
  AtCode entry{};
  entry.key[0] = '9';
  entry.key[1] = HexDigit(n);
  entry.hostColour = uint8_t(n);
  return entry;
}

constexpr std::array<AtCode, kAtCodeCount> BuildTable() {
  std::array<AtCode, kAtCodeCount> table{};
  size_t i = 0;
  for (int b = 0; b <= 8; ++b) {
    for (int f = 0; f <= 15; ++f) table[i++] = ColourEntry(b, f);
  }
  for (int n = 1; n <= 4; ++n) table[i++] = HostColourEntry(n);
  EntryBuilder plain;  // 90: a plain reset
  plain.entry.key[0] = '9';
  plain.entry.key[1] = '0';
  plain.Add("\x1B[00m");
  table[i++] = plain.entry;
  return table;
}

constexpr std::array<AtCode, kAtCodeCount> kAtCodes = BuildTable();

}  // namespace

std::span<const AtCode> AtCodeTable() {
  return kAtCodes;
}

const AtCode* FindAtCode(char first, char second) {
  for (const AtCode& code : kAtCodes) {
    if (code.key[0] == first && code.key[1] == second) return &code;
  }
  return nullptr;
}
