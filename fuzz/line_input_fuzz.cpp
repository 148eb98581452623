// The line editor and the key reading under it: a caller's bytes (ESC "[" sequences, cut
// ones, control characters, 8-bit bytes) and local keys, mixed, edit fields of every size
// without fault, and a field never comes back longer than its room.
#include <cstdint>

#include "doorkit/io/door_io.h"
#include "fuzz/fuzz_rig.h"

// Bytes 0-2: the field's room, its switches (clear first, upper case) and its filler; byte
// 3: the length of the answer the field starts with, taken from the bytes after it. Then the
// keys: FFh and two bytes are a local keystroke (character, scan code), any other byte the
// caller's.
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
    if (b != 0xFF) {
      rig.Caller(b);
      continue;
    }
    const uint8_t ch = input.Byte();
    rig.Local(ch, input.Byte());
  }
  while (rig.KeysLeft()) {
    const bool ended =
        !rig.Run([&] { DoorInputLine(answer, maxLength, switches & 1, switches & 2, filler); });
    if (answer.size() > maxLength && !ended) fuzz::Fail("the answer outgrew its field");
    if (ended) break;
  }
  return 0;
}
