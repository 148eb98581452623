#include "doorkit/io/file_display.h"

#include <string>

#include "comm/comport.h"
#include "doorkit/control/door_control.h"
#include "doorkit/io/door_output.h"
#include "doorkit/io/door_state.h"
#include "doorkit/io/key_input.h"
#include "doorkit/io/screen_control.h"
#include "doorkit/io/share_text.h"
#include "doorkit/io/text_format.h"
#include "platform/dos/program_end.h"

namespace {

constexpr size_t kNameRoom = 79;
// Another node may hold the file for a moment: the open is tried again at once this often.
constexpr int kOpenAttempts = 101;
constexpr char kCr = '\r', kLf = '\n', kCtrlZ = 0x1A;

// The file being shown, read one character ahead so that a line end (CR) is seen before it
// is reached. Only CR begins a line end: a lone LF is an ordinary character.
struct ShownFile {
  ShareTextFile text;
  bool haveNext = false;
  char next = 0;
};

// The next character without taking it; false at the end of the file or at a Ctrl-Z. A read
// error ends the door through the run-time error report.
bool Peek(ShownFile& file, char& c) {
  if (!file.haveNext) {
    if (uint16_t error = TextReadChar(file.text, file.next)) dos::RunError(error);
    if (file.next == kCtrlZ) return false;
    file.haveNext = true;
  }
  c = file.next;
  return true;
}

void Take(ShownFile& file) {
  file.haveNext = false;
}

// Past the CR and the LF that may follow it.
void SkipLineEnd(ShownFile& file) {
  char c;
  Take(file);
  if (Peek(file, c) && c == kLf) Take(file);
}

bool CarrierLost() {
  return doorState.carrierCheck && doorPort != nullptr && !CarrierPresent(doorPort);
}

// The "More" prompt: true when the caller wants to see more. The prompt is left on the line
// for the next line of the file to overwrite.
bool MoreWanted() {
  DoorSaveCursor();
  DoorPrint("More [Y/n] >");
  uint8_t key = DoorGetKey();
  if (key == 'N' || key == 'n') {
    DoorNewLine();
    return false;
  }
  DoorRestoreCursor();
  return true;
}

void Show(const std::string& name, bool paging) {
  ShownFile file;
  ShareAssign(file.text, name, true, true);
  bool opened = false;
  for (int attempt = 0; attempt < kOpenAttempts && !opened; ++attempt)
    opened = TextReset(file.text) == 0;
  if (!opened) return;

  // The page length is unsigned 16-bit: a length of 0 wraps to 65535 and never pauses.
  const uint16_t pauseAt = uint16_t(doorUser.screenLines - 1);
  uint8_t lines = 0;
  char c;
  while (Peek(file, c) && !CarrierLost()) {
    // An empty line is a line for the page too: its CR is not shown as a character.
    if (c != kCr) {
      Take(file);
      DoorPrint(std::string_view(&c, 1));
      if (Peek(file, c) && c != kCr) continue;
    }
    if (Peek(file, c)) SkipLineEnd(file);
    DoorNewLine();
    ++lines;
    if (paging && lines >= pauseAt) {
      if (!MoreWanted()) {
        TextClose(file.text);
        DiscardPending();
        return;
      }
      lines = 0;
    }
  }
  TextClose(file.text);
}

}  // namespace

void DoorShowFile(std::string_view name, bool paging) {
  const std::string base(name.substr(0, kNameRoom));
  std::string chosen;
  if (FileExists(base))
    chosen = base;
  else if (doorState.ansi && FileExists(base + ".ANS"))
    chosen = base + ".ANS";
  else if (FileExists(base + ".ASC"))
    chosen = base + ".ASC";
  if (!chosen.empty()) Show(chosen, paging);
}
