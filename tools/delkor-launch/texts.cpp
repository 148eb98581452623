#include "tools/delkor-launch/texts.h"

#include <cctype>
#include <cstdio>

namespace {

constexpr size_t kShown = 32;  // characters of a value a message shows

std::string Escaped(unsigned char c) {
  if (c == '\\') return "\\\\";
  if (c >= 0x20 && c < 0x7F) return std::string(1, char(c));
  char hex[5];
  std::snprintf(hex, sizeof hex, "\\x%02X", c);
  return hex;
}

}  // namespace

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

std::string Quoted(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const std::string next = Escaped(static_cast<unsigned char>(c));
    if (shown.size() + next.size() > kShown) return "'" + shown + "'...";
    shown += next;
  }
  return "'" + shown + "'";
}
