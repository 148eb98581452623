// The line editor and the key reading under it: a caller's bytes (ESC "[" sequences, cut
// ones, control characters, 8-bit bytes) and local keys, mixed, edit fields of every size
// without fault, and a field never comes back longer than its room.
#include <cstdint>

#include "doorkit/io/door_io.h"
#include "fuzz/fuzz_rig.h"
#include "platform/pc/video.h"

namespace {

// The first `width` characters of the local screen's top row.
std::string TopRow(size_t width) {
  std::string row;
  for (size_t column = 0; column < width; ++column)
    row += char(pc::M().Memory()[pc::video::CellAddress(int(column), 0)]);
  return row;
}

// Control characters (ESC sequences, line ends), pipe codes, macros and @X codes in a text
// change what its echo shows.
bool ShowsAsTyped(std::string_view text) {
  for (char c : text)
    if (uint8_t(c) < 0x20 || c == '|' || c == '@') return false;
  return true;
}

}  // namespace

// Bytes 0-2: the field's room, its switches (clear first, upper case) and its filler; byte
// 3: the length of the answer the field starts with, taken from the bytes after it. Then the
// keys: FFh and two bytes are a local keystroke (character, scan code), FEh a pause in the
// typing, any other byte the caller's.
//
// A field that fits on its row must end showing what it holds: the answer, then blanks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const uint8_t maxLength = input.Byte();
  const uint8_t switches = input.Byte();
  const char filler = char(input.Byte());
  PString<255> answer = input.Take(input.Byte());
  fuzz::Rig rig;
  if (switches & 4) doorState.localMode = true;
  while (!input.empty()) {
    const uint8_t b = input.Byte();
    if (b == 0xFE) {
      rig.Pause();
    } else if (b == 0xFF) {
      const uint8_t ch = input.Byte();
      rig.Local(ch, input.Byte());
    } else {
      rig.Caller(b);
    }
  }
  while (rig.KeysLeft()) {
    pc::crt::ClrScr();
    const bool typedFirst = ShowsAsTyped(answer) && ShowsAsTyped({&filler, 1});
    const bool ended =
        !rig.Run([&] { DoorInputLine(answer, maxLength, switches & 1, switches & 2, filler); });
    if (ended) break;
    if (answer.size() > maxLength) fuzz::Fail("the answer outgrew its field");
    if (maxLength < pc::video::kColumns && typedFirst && ShowsAsTyped(answer)) {
      std::string shown = answer.str();
      shown.resize(maxLength, ' ');
      if (TopRow(maxLength) != shown) fuzz::Fail("the field shows other than the answer");
    }
  }
  return 0;
}
