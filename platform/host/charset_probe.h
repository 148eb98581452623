// Finding out at the start of a call whether the caller's terminal speaks UTF-8: the line
// asks for the cursor position, sends one character in UTF-8 (two bytes), and asks again. A
// UTF-8 terminal moves one column, a CP437 terminal two (it shows each byte); a terminal that
// does not answer is taken for CP437. The probe's character is rubbed out again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class CharsetProbe {
 public:
  static constexpr int64_t kWaitUs = 500'000;

  // What goes to the caller to ask.
  static std::string_view Question();

  // The caller's bytes while the probe waits. The two position reports are taken out; any
  // other byte is kept for the door, in order.
  void Feed(const uint8_t* data, size_t size);
  // Both reports are in.
  bool Answered() const { return reports_ == 2; }
  // Whether the terminal showed the character as one column (only once answered).
  bool Utf8() const { return Answered() && column_[1] - column_[0] == 1; }
  // What puts the caller's screen back as it was before the question.
  std::string RubOut() const;
  // The caller's bytes that were no part of a report.
  std::vector<uint8_t> TypedAhead() const;

 private:
  // A report is ESC [ row ; column R; anything else that starts the same way is typed.
  void Take(uint8_t byte);
  void NotAReport();

  std::string pending_;  // the start of what may be a report
  int row_[2] = {}, column_[2] = {};
  int reports_ = 0;
  std::vector<uint8_t> typed_;
};

}  // namespace host
