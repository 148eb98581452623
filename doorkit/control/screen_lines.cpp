/*
 * Switches the local text screen between 25 rows and the 8x8 font's taller mode, then restores
 * what the mode change disturbs: the text attribute, the window and the status bar.
 */
#include "doorkit/control/screen_lines.h"

#include "doorkit/control/status_bar.h"
#include "doorkit/io/door_io.h"
#include "platform/pc/crt.h"
#include "platform/pc/machine.h"

namespace {

// An EGA or a VGA answers its information request by changing CX.
bool EgaOrVgaPresent() {
  pc::Regs r;
  r.ax = 0x1200;
  r.set_bl(0x10);
  r.cx = 0xFFFF;
  pc::Intr(0x10, r);
  return r.cx != 0xFFFF;
}

}  // namespace

void ToggleScreenLines() {
  const uint8_t attr = pc::crt::TextAttr();
  // A tall screen always goes back to 25 rows, whatever the adapter.
  if (EgaOrVgaPresent() && !doorState.tallScreen) {
    pc::crt::TextMode(pc::crt::kCO80 + pc::crt::kFont8x8);
    doorState.tallScreen = true;
  } else {
    pc::crt::TextMode(doorState.monochrome ? pc::crt::kMono : pc::crt::kCO80);
    doorState.tallScreen = false;
  }
  pc::crt::SetTextAttr(attr);
  // The bar takes rows 1 and 2, so door output must start at row 3.
  const int firstRow = doorState.statusBarShown ? 3 : 1;
  pc::crt::Window(1, firstRow, pc::crt::ScreenColumns(), pc::crt::ScreenRows());
  if (doorState.statusBarShown) ShowStatusPage(doorState.statusPage);
}
