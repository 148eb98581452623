#include "platform/host/caller_utf8.h"

#include <string_view>

#include "platform/host/cp437.h"

namespace host {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kUnknown = '?';

bool IsControl(uint8_t byte) {
  return byte < 0x20;
}

}  // namespace

void Utf8ToCaller::Encode(uint8_t byte, std::vector<uint8_t>& out) {
  switch (state_) {
    case State::kText:
      if (byte == kEsc) state_ = State::kEscape;
      break;
    case State::kEscape:
      state_ = byte == '[' ? State::kCsi : State::kText;
      out.push_back(byte);
      return;
    case State::kCsi:
      // Parameters and intermediates up to the final byte (40h-7Eh).
      if (byte >= 0x40 && byte <= 0x7E) state_ = State::kText;
      out.push_back(byte);
      return;
  }
  if (IsControl(byte)) {
    out.push_back(byte);
    return;
  }
  std::string_view glyph = Utf8Of(byte);
  out.insert(out.end(), glyph.begin(), glyph.end());
}

void Utf8FromCaller::Decode(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < size; ++i) {
    const uint8_t byte = data[i];
    if (left_ > 0) {
      if ((byte & 0xC0) == 0x80) {
        codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
        if (--left_ == 0) Finish(out);
        continue;
      }
      // Cut short: what came of it is unknown, and this byte starts afresh.
      left_ = 0;
      out.push_back(kUnknown);
    }
    if (byte < 0x80) {
      out.push_back(byte);
    } else if ((byte & 0xE0) == 0xC0) {
      codePoint_ = byte & 0x1F, left_ = 1, lowest_ = 0x80;
    } else if ((byte & 0xF0) == 0xE0) {
      codePoint_ = byte & 0x0F, left_ = 2, lowest_ = 0x800;
    } else if ((byte & 0xF8) == 0xF0) {
      codePoint_ = byte & 0x07, left_ = 3, lowest_ = 0x10000;
    } else {
      out.push_back(kUnknown);  // a continuation byte on its own, or never in UTF-8
    }
  }
}

void Utf8FromCaller::Finish(std::vector<uint8_t>& out) {
  // An over-long form spells a character it must not (a hidden ESC, say).
  int code = codePoint_ >= lowest_ ? Cp437Of(codePoint_) : -1;
  out.push_back(code >= 0x80 ? uint8_t(code) : kUnknown);
}

}  // namespace host
