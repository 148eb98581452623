// Callers' keys as today's terminals send them, rewritten on the way in into the spellings a
// door expects from an ANSI BBS terminal, so that every caller edits a field the same way:
//
//   Up, Down, Right, Left   ESC O A-D                       -> ESC [ A-D
//   Home                    ESC [ 1 ~, ESC [ 7 ~, ESC O H   -> ESC [ H
//   End                     ESC [ 4 ~, ESC [ 8 ~, ESC [ F,
//                           ESC O F                         -> ESC [ K
//   Delete                  ESC [ 3 ~                       -> D3h (the door's Del key)
//   Backspace               7Fh                             -> 08h
//
// Everything else passes through byte for byte. The bytes of a sequence may come in separate
// reads; a partial sequence is held until it is complete, turns out to be none of these, or
// its next byte is late (kHoldUs, or three character times on a slow line), and is then
// passed on as it came, together, so the door sees it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace host {

class CallerKeys {
 public:
  static constexpr int64_t kHoldUs = 50'000;

  // The line's speed in bits per second (0: not known); a slow line holds longer.
  void SetSpeed(int bitsPerSecond);
  // Bytes received at nowUs (any monotonic microsecond clock): what is ready goes to out.
  void Feed(const uint8_t* data, size_t size, int64_t nowUs, std::vector<uint8_t>& out);
  // Passes on a held sequence whose next byte is late at nowUs.
  void Expire(int64_t nowUs, std::vector<uint8_t>& out);
  // Passes on a held sequence as it came (no more is coming, or something else must follow).
  void Flush(std::vector<uint8_t>& out);

  bool Holding() const { return size_ > 0; }
  // When a held sequence is passed on unless its next byte comes first.
  int64_t DeadlineUs() const { return lastUs_ + holdUs_; }

 private:
  static constexpr size_t kLongest = 3;  // ESC [ digit, before the final byte

  void Take(uint8_t byte, std::vector<uint8_t>& out);
  // Whether `byte` makes the held sequence longer on its way to one that is rewritten.
  bool GoesOn(uint8_t byte) const;
  // What the held sequence ended by `byte` becomes; empty when it is none of the rewritten.
  std::string_view Rewritten(uint8_t byte) const;

  uint8_t held_[kLongest] = {};
  size_t size_ = 0;
  int64_t lastUs_ = 0;
  int64_t holdUs_ = kHoldUs;
};

}  // namespace host
