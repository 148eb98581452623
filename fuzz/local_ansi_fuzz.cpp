// The local ANSI emulator fed by display files and door output: any bytes, on a screen of
// 25 or 43/50 rows and inside any window, draw without fault and never leave the cursor
// outside the window.
#include <cstdint>

#include "fuzz/fuzz_rig.h"

namespace crt = pc::crt;

// Byte 0: bit 0 the 8x8 font, bit 1 mono; bytes 1-4: a window (x1, y1, x2, y2 as far as the
// screen has room, taken modulo its size). Then the characters.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  fuzz::Rig rig;
  const uint8_t mode = input.Byte();
  crt::TextMode((mode & 2 ? crt::kMono : crt::kCO80) | (mode & 1 ? crt::kFont8x8 : 0));
  const int columns = crt::ScreenColumns(), rows = crt::ScreenRows();
  int x1 = 1 + input.Byte() % columns, y1 = 1 + input.Byte() % rows;
  int x2 = 1 + input.Byte() % columns, y2 = 1 + input.Byte() % rows;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  crt::Window(x1, y1, x2, y2);
  const int width = x2 - x1 + 1, height = y2 - y1 + 1;
  while (!input.empty()) {
    LocalAnsi(input.Byte());
    if (crt::WhereX() < 1 || crt::WhereX() > width || crt::WhereY() < 1 || crt::WhereY() > height)
      fuzz::Fail("the cursor left the window");
  }
  return 0;
}
