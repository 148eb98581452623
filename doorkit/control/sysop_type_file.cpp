#include "doorkit/control/sysop_type_file.h"

#include <string>

#include "doorkit/control/status_bar.h"
#include "doorkit/io/door_io.h"
#include "platform/pc/crt.h"

namespace {

constexpr char kHorizontalLine = char(0xC4), kMiddleDot = char(0xFA);
constexpr uint8_t kBs = 0x08, kCr = 0x0D, kEsc = 0x1B;
constexpr uint8_t kFirstNameChar = 0x20, kLastNameChar = 0x9A;
constexpr size_t kNameRoom = 76;

void ShowPrompt() {
  std::string row1(1, ' ');
  row1 +=
      Centre("[ ^Enter path + filename to display or Esc to quit^ ]", 80, kHorizontalLine).str();
  std::string row2(" [^");
  row2.append(kNameRoom, kMiddleDot);
  row2 += "^]";
  ShowStatusLines(row1, row2);
}

// The keyboard's characters until Enter or Esc; Esc gives an empty name. An extended key
// comes as a zero and then its scan code, and each is taken as any other character: the zero
// is passed over, Up (48h) adds an "H".
std::string ReadName() {
  std::string name;
  while (true) {
    const uint8_t c = pc::crt::ReadKey();
    if (c >= kFirstNameChar && c <= kLastNameChar) {
      if (name.size() < kNameRoom) {
        name += char(c);
        pc::crt::WriteChar(c);
      }
    } else if (c == kBs) {
      if (!name.empty()) {
        name.pop_back();
        pc::crt::WriteText(std::string{char(kBs), kMiddleDot, char(kBs)});
      }
    } else if (c == kEsc) {
      return "";
    } else if (c == kCr) {
      return name;
    }
  }
}

}  // namespace

void SysopTypeFile() {
  ShowPrompt();
  SaveLocalCursor();
  pc::crt::TextColor(doorState.statusHighlightColour);
  pc::crt::TextBackground(doorState.statusBackColour);
  BiosGotoXY(3, 2);
  const std::string name = ReadName();
  RestoreLocalCursor();
  ShowStatusPage(doorState.statusPage);
  if (!FileExists(name)) return;
  DoorNewLine();
  DoorShowFile(name, true);
}
