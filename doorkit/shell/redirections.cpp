#include "doorkit/shell/redirections.h"

#include <string_view>

#include "doorkit/shell/shell_text.h"

namespace {

void SkipBlanks(std::string_view text, size_t& at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
}

// One redirection from its operator on; false when its name is empty or its handle is taken.
bool ReadOne(std::string_view text, size_t& at, RedirectionNames& names) {
  size_t handle = 0;
  bool append = false;
  if (text[at++] != '<') {
    handle = 1;
    if (at < text.size() && text[at] == '&') handle = 2, ++at;
    if (at < text.size() && text[at] == '>') append = true, ++at;
  }
  SkipBlanks(text, at);
  size_t end = text.find_first_of(kDelimiters, at);
  if (end == std::string_view::npos) end = text.size();
  if (end == at || !names[handle].empty()) return false;
  names[handle].assign(append ? 1 : 0, '>');
  names[handle] += text.substr(at, end - at);
  at = end;
  return true;
}

}  // namespace

bool ParseRedirections(PString<255>& params, size_t start, RedirectionNames& names) {
  std::string_view text = params.view();
  size_t at = start;
  do {
    if (!ReadOne(text, at, names)) return false;
    SkipBlanks(text, at);
  } while (at < text.size() && (text[at] == '>' || text[at] == '<'));
  params.resize(start);
  return true;
}
