// Draws a test picture on the local screen (colours, CP437 glyphs, a status-like row), then
// shows every key typed as "KEY n ch/scan/flags" (n counts the keys from 1; then in hex the
// character, the scan code and the shift flags at 0040:0017) until ESC. With -n it ends after
// drawing. Run by the console's end-to-end test inside a terminal.
#include <cstdio>
#include <cstring>

#include "platform/boot/boot.h"
#include "platform/pc/bda.h"
#include "platform/pc/crt.h"
#include "platform/pc/machine.h"

namespace {

namespace crt = pc::crt;

bool drawOnly = false;

void At(int x, int y, uint8_t attr, const char* text) {
  crt::GotoXY(x, y);
  crt::SetTextAttr(attr);
  crt::WriteText(text);
}

void DrawPicture() {
  crt::SetTextAttr(0x07);
  crt::ClrScr();
  // A status-like row across the top, as the kit's status bar draws it.
  crt::SetTextAttr(0x70);
  crt::ClrEol();
  At(1, 1, 0x70, " SCREENTEST ");
  At(14, 1, 0x74, "status row");
  // The sixteen foreground colours on black, then the eight backgrounds.
  for (int c = 0; c < 16; ++c) {
    char label[4];
    std::snprintf(label, sizeof label, "%X", c);
    At(1 + 2 * c, 3, uint8_t(c), label);
  }
  for (int b = 0; b < 8; ++b) At(1 + 4 * b, 4, uint8_t(b << 4 | 0x0F), " bg ");
  At(40, 3, 0x8E, "BLINK");
  // A double-line box with shades and blocks inside.
  At(1, 6, 0x1F, "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
  At(1, 7, 0x1F, "\xBA\xB0\xB1\xB2\xDB\xDC\xDF\xFE\x03\xBA");
  At(1, 8, 0x1F, "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
  At(14, 7, 0x0A, "\xC4\xC4 single \xB3 line \xC4\xC4");
  At(1, 10, 0x0E, "Press keys; ESC ends.");
}

void EchoKeys() {
  crt::Window(1, 12, 80, crt::ScreenRows());
  crt::SetTextAttr(0x07);
  for (int n = 1;; ++n) {
    pc::Regs r;
    r.ax = 0x1000;
    pc::Intr(0x16, r);
    char line[40];
    std::snprintf(line, sizeof line, "KEY %04d %02X/%02X/%02X\r\n", n, r.al(), r.ah(),
                  pc::bda::ShiftFlags());
    crt::WriteText(line);
    if (r.al() == 0x1B && r.ah() == 0x01) break;
  }
}

void Program() {
  DrawPicture();
  if (!drawOnly) EchoKeys();
  crt::Window(1, 1, 80, crt::ScreenRows());
  At(1, 11, 0x0F, "screentest ended");
}

}  // namespace

int main(int argc, char** argv) {
  drawOnly = argc > 1 && std::strcmp(argv[1], "-n") == 0;
  host::Boot(argc, argv, Program);
}
