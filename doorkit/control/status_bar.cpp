#include "doorkit/control/status_bar.h"

#include "doorkit/io/door_io.h"

namespace {

constexpr char kHorizontalLine = char(0xC4);
constexpr uint8_t kTitlePage = 9, kRemoveBar = 10;

}  // namespace

PString<255> KitCreditLine() {
  PString<255> line(" ");
  line += std::string(2, kHorizontalLine);
  line += "[ ^DELKOR door kit v2.67^ by Brightwater Software ]";
  line += std::string(2, kHorizontalLine);
  return line;
}

// TEMPORARY STAND-IN: pages 1-8 (the caller's record and the hot-key help) are not built yet;
// until they are, only the title page is drawn and the other page numbers draw nothing.
void ShowStatusPage(uint8_t page) {
  if (page == kRemoveBar) {
    HideStatusLines();
    return;
  }
  if (page != kTitlePage) return;
  ShowStatusLines(doorState.doorTitle, KitCreditLine());
  doorState.statusPage = page;
}
