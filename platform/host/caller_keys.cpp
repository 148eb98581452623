#include "platform/host/caller_keys.h"

#include <algorithm>

namespace host {

namespace {

constexpr uint8_t kEsc = 0x1B, kBackspace = 0x08, kDelete = 0x7F;
constexpr int64_t kBitsPerCharacter = 10;  // start, eight data bits, stop
constexpr int64_t kHoldCharacters = 3;

bool IsTildeKey(uint8_t c) {
  return c == '1' || c == '3' || c == '4' || c == '7' || c == '8';
}

}  // namespace

void CallerKeys::SetSpeed(int bitsPerSecond) {
  holdUs_ = kHoldUs;
  if (bitsPerSecond > 0) {
    holdUs_ = std::max(holdUs_, kHoldCharacters * kBitsPerCharacter * 1'000'000 / bitsPerSecond);
  }
}

void CallerKeys::Feed(const uint8_t* data, size_t size, int64_t nowUs, std::vector<uint8_t>& out) {
  if (size == 0) return;
  Expire(nowUs, out);
  for (size_t i = 0; i < size; ++i) Take(data[i], out);
  lastUs_ = nowUs;
}

void CallerKeys::Expire(int64_t nowUs, std::vector<uint8_t>& out) {
  if (Holding() && nowUs >= DeadlineUs()) Flush(out);
}

void CallerKeys::Flush(std::vector<uint8_t>& out) {
  out.insert(out.end(), held_, held_ + size_);
  size_ = 0;
}

void CallerKeys::Take(uint8_t byte, std::vector<uint8_t>& out) {
  if (!Holding()) {
    if (byte == kEsc) {
      held_[size_++] = byte;
    } else {
      out.push_back(byte == kDelete ? kBackspace : byte);
    }
    return;
  }
  if (GoesOn(byte)) {
    held_[size_++] = byte;
    return;
  }
  if (std::string_view key = Rewritten(byte); !key.empty()) {
    out.insert(out.end(), key.begin(), key.end());
    size_ = 0;
    return;
  }
  // Not one of ours: what was held goes on as it came, and the byte starts afresh.
  Flush(out);
  Take(byte, out);
}

bool CallerKeys::GoesOn(uint8_t byte) const {
  if (size_ == 1) return byte == '[' || byte == 'O';
  if (size_ == 2 && held_[1] == '[') return IsTildeKey(byte);
  return false;
}

std::string_view CallerKeys::Rewritten(uint8_t byte) const {
  if (size_ == 2 && held_[1] == 'O') {  // SS3: application cursor keys
    switch (byte) {
      case 'A':
        return "\x1B[A";
      case 'B':
        return "\x1B[B";
      case 'C':
        return "\x1B[C";
      case 'D':
        return "\x1B[D";
      case 'H':
        return "\x1B[H";
      case 'F':
        return "\x1B[K";
      default:
        return {};
    }
  }
  if (size_ == 2 && held_[1] == '[' && byte == 'F') return "\x1B[K";  // CSI F: End
  if (size_ == 3 && byte == '~') {                                    // CSI n ~: the editing keypad
    switch (held_[2]) {
      case '1':
      case '7':
        return "\x1B[H";
      case '4':
      case '8':
        return "\x1B[K";
      case '3':
        return "\xD3";
    }
  }
  return {};
}

}  // namespace host
