#include "apply/title_screen.h"

#include "apply/keldoran_art.h"
#include "doorkit/control/door_control.h"
#include "doorkit/io/door_io.h"

namespace {

constexpr uint8_t kTitleField = 84;
constexpr uint8_t kTitlePage = 9;

}  // namespace

void ShowDoorTitle() {
  PString<255> title(" ");
  title += Centre(kTitleText, kTitleField);
  doorState.doorTitle = title;
  ShowStatusPage(kTitlePage);
}

void ShowTitleScreen(std::string_view groupName) {
  DoorPrintLn(" ");
  for (int line = 1; line <= kArtLines; ++line) DoorPrintLn(ArtScreenLine(line));
  DoorPrint("@X07        the apply for @X09");
  DoorPrint(groupName);
  DoorPrintLn("");
  DoorPrintLn("");
}
