// A caller whose terminal speaks UTF-8 rather than code page 437: what the door sends goes out
// as the UTF-8 of its CP437 glyphs, and what the caller types comes in as CP437.
//
// Control codes (00h-1Fh) and escape sequences pass as they are: they are no glyphs. A typed
// character that code page 437 has no code for becomes "?", and so does a byte that is no
// part of well-formed UTF-8. The bytes of one character may come in separate reads; they are
// joined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

class Utf8ToCaller {
 public:
  void Encode(uint8_t byte, std::vector<uint8_t>& out);

 private:
  enum class State : uint8_t { kText, kEscape, kCsi };
  State state_ = State::kText;
};

class Utf8FromCaller {
 public:
  void Decode(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
  // Forgets a character cut short (the caller has gone).
  void Reset() { *this = Utf8FromCaller(); }

 private:
  void Finish(std::vector<uint8_t>& out);

  char32_t codePoint_ = 0;
  uint8_t left_ = 0;     // continuation bytes still to come
  char32_t lowest_ = 0;  // the least code point the started form may spell
};

}  // namespace host
