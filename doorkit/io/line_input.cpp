#include "doorkit/io/line_input.h"

#include <string>
#include <string_view>

#include "doorkit/io/door_output.h"
#include "doorkit/io/door_state.h"
#include "doorkit/io/key_input.h"

namespace {

constexpr char kBackspace = 0x08, kCr = 0x0D, kEsc = 0x1B;
constexpr std::string_view kCursorLeft = "\x1B[1D";

// Prints a piece count times, as few prints as fit in 255 characters each.
void PrintRepeated(std::string_view piece, size_t count) {
  size_t perPrint = 255 / piece.size();
  while (count > 0) {
    size_t n = std::min(count, perPrint);
    std::string run;
    for (size_t i = 0; i < n; ++i) run += piece;
    DoorPrintVerbatim(run);
    count -= n;
  }
}

void Left(size_t count) {
  PrintRepeated(kCursorLeft, count);
}
void Fill(char filler, size_t count) {
  PrintRepeated(std::string_view(&filler, 1), count);
}
void PrintChar(char c) {
  DoorPrintVerbatim(std::string_view(&c, 1));
}

bool IsControlKey(uint8_t key) {
  return key < 0x20 || key == kKeyHome || key == kKeyUp || key == kKeyLeft || key == kKeyRight ||
         key == kKeyEnd || key == kKeyDown || key == kKeyDel;
}

char UpCase(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// The field being edited: the working copy and the cursor index within it.
struct Field {
  PString<255> copy;
  size_t pos = 0;
  size_t max = 0;
  char filler = ' ';

  size_t length() const { return copy.size(); }
  std::string_view from(size_t index) const { return copy.view().substr(index); }
  void erase(size_t index) {
    std::string text = copy.str();
    text.erase(index, 1);
    copy.assign(text);
  }

  // Overwrites the character right of the cursor (or appends at the end).
  void Type(char c) {
    if (max == 0) return;  // no room at all: nothing to overwrite
    if (length() < max || pos < max) {
      if (pos == length())
        copy += c;
      else
        copy[pos] = c;
      ++pos;
    } else {
      DoorPrintVerbatim(kCursorLeft);
      copy[max - 1] = c;
    }
    PrintChar(c);
  }

  void Backspace() {
    if (pos == 0) return;
    if (pos == length()) {
      copy.resize(length() - 1);
      DoorPrintVerbatim(kCursorLeft);
      PrintChar(filler);
      DoorPrintVerbatim(kCursorLeft);
      --pos;
      return;
    }
    erase(pos - 1);
    --pos;
    Left(pos + 1);
    DoorPrintVerbatim(copy);
    Fill(filler, max - length());
    Left(max - pos);
  }

  void Delete() {
    if (pos >= length()) return;
    erase(pos);
    if (pos == 0) {
      DoorPrintVerbatim(copy);
      PrintChar(filler);
      Left(length() + 1);
    } else {
      DoorPrintVerbatim(kCursorLeft);
      DoorPrintVerbatim(from(pos - 1));
      PrintChar(filler);
      Left(length() - pos + 1);
    }
  }

  void Edit(uint8_t key) {
    switch (key) {
      case kBackspace:
        Backspace();
        break;
      case kKeyLeft:
        if (pos > 0) {
          --pos;
          DoorPrintVerbatim(kCursorLeft);
        }
        break;
      case kKeyRight:
        if (pos < length()) {
          ++pos;
          PrintChar(copy[pos - 1]);
        }
        break;
      case kKeyDel:
        Delete();
        break;
      case kKeyHome:
        Left(pos);  // nothing when already at the start
        pos = 0;
        break;
      case kKeyEnd:
        if (pos < length()) {
          DoorPrintVerbatim(from(pos));
          pos = length();
        }
        break;
      default:  // Up, Down, TAB, Ctrl letters: nothing
        break;
    }
  }
};

}  // namespace

void DoorInputLine(PString<255>& answer, uint8_t maxLength, bool clearFirst, bool upperCase,
                   char filler) {
  Field field{.copy = {}, .pos = 0, .max = maxLength, .filler = filler};
  doorState.inputEscaped = false;
  if (clearFirst) answer.clear();
  answer.resize(maxLength);

  field.copy = answer;
  field.pos = answer.size();
  if (!answer.empty()) DoorPrintVerbatim(answer);
  Fill(filler, maxLength - answer.size());
  Left(maxLength - answer.size());

  uint8_t key;
  while ((key = DoorGetKey()) != kCr && key != kEsc) {
    if (IsControlKey(key))
      field.Edit(key);
    else
      field.Type(upperCase ? UpCase(char(key)) : char(key));
  }

  if (key == kEsc) {
    doorState.inputEscaped = true;
    Left(field.pos);
    DoorPrintVerbatim(answer);
    Fill(' ', maxLength - answer.size());
  } else {
    answer = field.copy;
    DoorPrintVerbatim(field.from(field.pos));
    Fill(' ', maxLength - field.length());
  }
  DoorNewLine();
}
