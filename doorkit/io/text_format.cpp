#include "doorkit/io/text_format.h"

#include <charconv>
#include <string>

#include "platform/dos/errors.h"
#include "platform/dos/files.h"

PString<255> TwoDigits(int32_t n) {
  std::string text = std::to_string(n);
  if (text.size() == 1) text.insert(text.begin(), '0');
  return PString<255>(text);
}

PString<255> IntToStr(int32_t value, uint8_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return PString<255>(text);
}

int32_t StrToIntDef(std::string_view text) {
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return value;
}

PString<255> PadRight(std::string_view text, uint8_t width, char fill) {
  std::string field(text.substr(0, width));
  field.resize(width, fill);
  return PString<255>(field);
}

PString<255> Centre(std::string_view text, uint8_t width, char fill) {
  std::string field(width, fill);
  if (text.size() <= width)
    field.replace((width - text.size()) / 2, text.size(), text);
  else
    field.assign(text.substr((text.size() - width) / 2, width));
  return PString<255>(field);
}

bool FileExists(std::string_view name) {
  uint16_t attr = 0;
  if (dos::GetAttributes(name.substr(0, 79), attr) != dos::kOk) return false;
  return (attr & (dos::kAttrDirectory | dos::kAttrVolume)) == 0;
}
