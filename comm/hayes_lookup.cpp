// Walking the Hayes tables, and the small texts and numbers of the modem's answers.
#include <string_view>

#include "comm/hayes.h"
#include "comm/text_routines.h"

// Translates between the modem layer's codes and what crosses the line. ModemCommand gets a
// command's text and flags here; an answer gets its result class and, for a connection, its speed.
// Verbal answers are matched by text and then searched for the number after CONNECT, while numeric
// ones select a table row whose speed word is then decoded. Nothing is kept between calls. A table
// walk stops only at a match or an end mark, so a table passed in must have one.
int32_t SpeedWordToBps(uint16_t speedWord) {
  // The mask drops bit 0, the error-correction mark, and the bits above 0x0200, so 0x0201 gives
  // 14400. Two speed bits together, as in 0x0018, match no case.
  switch (speedWord & 0x3FE) {
    case 0x0004:
      return 600;
    case 0x0008:
      return 1200;
    case 0x0010:
      return 2400;
    case 0x0020:
      return 4800;
    case 0x0040:
      return 7200;
    case 0x0080:
      return 9600;
    case 0x0100:
      return 12000;
    case 0x0200:
      return 14400;
    default:
      return 0;
  }
}

int32_t ParseConnectSpeed(const ModemRecord* record, const PString<255>& text) {
  constexpr std::string_view kConnect = "CONNECT";
  const PString<255> upper = UpperText(text);
  const size_t at = upper.view().find(kConnect);
  if (at == std::string_view::npos) return 0;
  PString<255> speed;
  for (size_t i = at + kConnect.size(); i < upper.size(); ++i) {
    const uint8_t c = uint8_t(upper[i]);
    if (c == record->ResponseEnd || c == record->SpeedEnd) break;
    speed += char(c);
  }
  int32_t bps = 0;
  return DecimalValue(TrimBlanks(speed), INT32_MAX, bps) ? bps : 0;
}

bool FindModemCommand(const uint8_t* table, int code, std::string_view& text, uint8_t& flags) {
  // e[0] counts the bytes after itself, so e[e[0]] is the entry's last byte, the code: in 3, 0x07,
  // 'A', 1 it is e[3].
  for (const uint8_t* e = table; e[0] != 0; e += e[0] + 1) {
    if (e[e[0]] != code) continue;
    flags = e[1];
    text = std::string_view(reinterpret_cast<const char*>(e + 2), e[0] - 2);
    return true;
  }
  return false;
}

bool FindNumericResponse(const uint8_t* table, int response, uint8_t& resultClass,
                         uint16_t& speedWord) {
  for (const uint8_t* e = table; e == table || e[0] != 0; e += 4) {
    if (e[0] != response) continue;
    speedWord = uint16_t(e[1] << 8 | e[2]);
    resultClass = e[3];
    return true;
  }
  // The outputs are left as they were, so the unknown class that ClassifyNumeric sets beforehand
  // stands.
  return false;
}

// Entries are tried in order and the first of the longest matches wins; a match as long as
// the answer itself cannot be beaten.
uint8_t MatchVerbalResponse(const uint8_t* table, const PString<255>& text) {
  const PString<255> upper = UpperText(text);
  uint8_t found = kResultUnknown;
  size_t longest = 0;
  for (const uint8_t* e = table; e[0] != 0; e += e[0] + 1) {
    const std::string_view entry(reinterpret_cast<const char*>(e + 1), e[0] - 1);
    if (entry.size() <= longest || upper.view().find(entry) == std::string_view::npos) continue;
    longest = entry.size();
    found = e[e[0]];
    if (longest == upper.size()) break;
  }
  return found;
}

PString<255> TrimBlanks(const PString<255>& text) {
  std::string_view v = text.view();
  while (!v.empty() && uint8_t(v.back()) <= ' ') v.remove_suffix(1);
  while (!v.empty() && uint8_t(v.front()) <= ' ') v.remove_prefix(1);
  return PString<255>(v);
}

bool DecimalValue(std::string_view text, int32_t max, int32_t& value) {
  if (text.empty()) return false;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
    // Checking after each digit keeps n within 64 bits however long the text is.
    if (n > max) return false;
  }
  value = int32_t(n);
  return true;
}
