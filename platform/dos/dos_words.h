// A command line split into words as DOS programs split theirs: blanks and TABs separate,
// double quotes group a run with blanks in it and are dropped. Used by the loader for a
// child's arguments and by the command interpreter for its commands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dos {

inline std::vector<std::string> DosWords(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

}  // namespace dos
