#include "platform/dos/fcb.h"

#include <cstring>

#include "platform/dos/paths.h"

namespace dos {

namespace {

bool Separator(char c) {
  return std::strchr(":.;,=+ \t", c) != nullptr && c != '\0';
}

// Ends a name: a separator or a character no file name holds.
bool Terminator(char c) {
  return uint8_t(c) <= ' ' || std::strchr("./\"[]<>|:;,=+\\", c) != nullptr;
}

// Copies one field of `width` characters, "*" filling the rest with "?".
bool Field(std::string_view text, size_t& i, uint8_t* out, size_t width) {
  bool wild = false;
  size_t n = 0;
  for (; i < text.size() && !Terminator(text[i]); ++i) {
    char c = text[i];
    if (c == '*') {
      for (; n < width; ++n) out[n] = '?';
      wild = true;
      continue;
    }
    if (n < width) {
      out[n++] = uint8_t(c >= 'a' && c <= 'z' ? c - 32 : c);
      wild = wild || c == '?';
    }
  }
  return wild;
}

}  // namespace

uint8_t ParseFileName(std::string_view text, uint8_t control, uint8_t* fcb, size_t& used) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (control & kFcbSkipSeparators) {
    if (i < text.size() && Separator(text[i])) ++i;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  }
  uint8_t result = 0;
  if (!(control & kFcbKeepDrive)) fcb[0] = 0;
  if (i + 1 < text.size() && text[i + 1] == ':') {
    uint8_t letter = uint8_t(text[i] & 0xDF);
    if (letter >= 'A' && letter <= 'Z' && DriveMapped(uint8_t(letter - 'A'))) {
      fcb[0] = uint8_t(letter - 'A' + 1);
    } else {
      result = 0xFF;
    }
    i += 2;
  }
  uint8_t name[8], ext[3];
  std::memset(name, ' ', sizeof name);
  std::memset(ext, ' ', sizeof ext);
  size_t start = i;
  bool wild = Field(text, i, name, 8);
  bool hasName = i > start;
  bool hasExt = false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    hasExt = true;
    wild = Field(text, i, ext, 3) || wild;
  }
  if (hasName || !(control & kFcbKeepName)) std::memcpy(fcb + 1, name, 8);
  if (hasExt || !(control & kFcbKeepExtension)) std::memcpy(fcb + 9, ext, 3);
  used = i;
  return result == 0xFF ? result : uint8_t(wild ? 1 : 0);
}

}  // namespace dos
