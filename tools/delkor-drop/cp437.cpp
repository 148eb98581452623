// Code page conversion through the C library's iconv.
#include "tools/delkor-drop/cp437.h"

#include <iconv.h>

namespace {

// Pre: `to` and `from` are names iconv knows; a failed conversion leaves what was converted.
bool Convert(const char* to, const char* from, std::string_view text, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1)) return false;
  out.assign(text.size() * 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* dest = out.data();
  size_t destLeft = out.size();
  const bool ok = iconv(cd, &in, &inLeft, &dest, &destLeft) != size_t(-1) && inLeft == 0;
  iconv_close(cd);
  out.resize(out.size() - destLeft);
  return ok;
}

}  // namespace

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  if (!Convert("UTF-8", "CP437", text, out)) out.assign(text);  // no CP437 table: bytes as they are
  return out;
}

bool Utf8ToCp437(std::string_view text, std::string& out) {
  return Convert("CP437", "UTF-8", text, out);
}

std::string HostTextToCp437(std::string_view text) {
  std::string utf8Check;
  if (!Convert("UTF-8", "UTF-8", text, utf8Check)) return std::string(text);
  std::string out;
  Convert("CP437//TRANSLIT", "UTF-8", text, out);
  return out;
}
