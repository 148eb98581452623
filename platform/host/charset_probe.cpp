#include "platform/host/charset_probe.h"

#include <charconv>

namespace host {

namespace {

// DSR - device status report (6: the cursor position), e with acute accent in UTF-8, DSR.
constexpr std::string_view kQuestion = "\x1B[6n\xC3\xA9\x1B[6n";

bool ParseNumber(std::string_view text, int& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string_view CharsetProbe::Question() {
  return kQuestion;
}

void CharsetProbe::Feed(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) Take(data[i]);
}

void CharsetProbe::Take(uint8_t byte) {
  if (pending_.empty() && byte != 0x1B) {
    typed_.push_back(byte);
    return;
  }
  pending_ += char(byte);
  if (pending_.size() == 2 && byte != '[') return NotAReport();
  if (pending_.size() <= 2) return;
  if ((byte >= '0' && byte <= '9') || byte == ';') {
    if (pending_.size() > 16) NotAReport();
    return;
  }
  // CPR - cursor position report
  std::string_view body(pending_);
  body = body.substr(2, body.size() - 3);
  size_t semicolon = body.find(';');
  int row = 0, column = 0;
  if (byte != 'R' || reports_ == 2 || semicolon == std::string_view::npos ||
      !ParseNumber(body.substr(0, semicolon), row) ||
      !ParseNumber(body.substr(semicolon + 1), column)) {
    return NotAReport();
  }
  row_[reports_] = row;
  column_[reports_] = column;
  ++reports_;
  pending_.clear();
}

void CharsetProbe::NotAReport() {
  typed_.insert(typed_.end(), pending_.begin(), pending_.end());
  pending_.clear();
}

std::vector<uint8_t> CharsetProbe::TypedAhead() const {
  std::vector<uint8_t> typed = typed_;
  typed.insert(typed.end(), pending_.begin(), pending_.end());
  return typed;
}

std::string CharsetProbe::RubOut() const {
  if (!Answered()) return "\b\b  \b\b";  // taken for CP437: two glyphs were shown
  // CUP - cursor position, back to where the question started; blanks over what it showed.
  std::string back = "\x1B[" + std::to_string(row_[0]) + ";" + std::to_string(column_[0]) + "H";
  int shown = column_[1] > column_[0] ? column_[1] - column_[0] : 0;
  return back + std::string(size_t(shown), ' ') + back;
}

}  // namespace host
