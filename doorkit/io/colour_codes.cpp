// Colour sequence builders and the two colour-code translators.
#include "doorkit/io/colour_codes.h"

#include "doorkit/control/door_control.h"
#include "doorkit/io/door_state.h"

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The host's colour string n (1-4).
std::string_view HostColourText(int n) {
  return hostConfig.hostColours[n - 1].view();
}

PString<255> Completed(PString<255> sequence) {
  return sequence += 'm';
}

// What pipe code v (00-59) stands for when ansi is on.
PString<255> PipeReplacement(int v) {
  if (v <= 15) return Completed(AnsiForeground(uint8_t(v)));
  if (v >= 20 && v <= 35) return Completed(AnsiForeground(uint8_t(v - 20 + 128)));
  if (v >= 40 && v <= 47) return Completed(AnsiBackground(uint8_t(v - 40), false));
  if (v >= 51 && v <= 54) return HostColourText(v - 50);
  return {};
}

// Pre: text[p] is "|". True when a complete code follows within the text.
bool IsPipeCode(std::string_view text, size_t p) {
  return p + 2 < text.size() && text[p + 1] >= '0' && text[p + 1] <= '5' && IsDigit(text[p + 2]);
}

// Pre: text[p] is "@". True when "X" and two hexadecimal digits (first 0-9) follow.
bool IsAtCode(std::string_view text, size_t p) {
  return p + 3 < text.size() && (text[p + 1] == 'X' || text[p + 1] == 'x') &&
         IsDigit(text[p + 2]) && IsHexDigit(text[p + 3]);
}

PString<255> AtReplacement(char first, char second) {
  const AtCode* code = FindAtCode(first, second);
  if (code == nullptr) return {};
  if (code->hostColour != 0) return HostColourText(code->hostColour);
  return code->Sequence();
}

// The loop both translators share. Pre: a code is `length` characters from its marker. A
// recognised code is replaced (by nothing when ansi is off); a marker that begins no code is
// copied and the scan goes on after it.
template <class IsCode, class Replacement>
void TranslateCodes(PString<255>& text, char marker, size_t length, IsCode isCode,
                    Replacement replacement) {
  std::string_view rest = text.view();
  PString<255> result;
  for (size_t p = rest.find(marker); p != std::string_view::npos; p = rest.find(marker)) {
    if (isCode(rest, p)) {
      result += rest.substr(0, p);
      if (doorState.ansi) result += replacement(rest.substr(p, length));
      rest.remove_prefix(p + length);
    } else {
      result += rest.substr(0, p + 1);
      rest.remove_prefix(p + 1);
    }
  }
  result += rest;
  text = result;
}

}  // namespace

PString<255> AnsiForeground(uint8_t colour) {
  PString<255> text("\x1B[");
  if (colour >= 128) {
    colour -= 128;
    text += "5;";
  } else {
    text += "0;";
  }
  if (colour > 7) {
    text += "1;";
    colour -= 8;
  }
  text += '3';
  text += AnsiColourDigits[colour & 7];
  return text;
}

PString<255> AnsiBackground(uint8_t colour, bool continued) {
  PString<255> text(continued ? ";4" : "\x1B[4");
  text += AnsiColourDigits[colour & 7];
  return text;
}

void TranslatePipeCodes(PString<255>& text) {
  TranslateCodes(text, '|', 3, IsPipeCode, [](std::string_view code) {
    return PipeReplacement((code[1] - '0') * 10 + (code[2] - '0'));
  });
}

void TranslateAtCodes(PString<255>& text) {
  TranslateCodes(text, '@', 4, IsAtCode,
                 [](std::string_view code) { return AtReplacement(code[2], code[3]); });
}
