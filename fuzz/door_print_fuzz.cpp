// Door output carrying caller-typed text: pipe codes, macros and @X codes are translated
// and the result drawn by the local ANSI emulator and sent, whatever the text and whatever
// the caller's record and the host configuration hold (length bytes past their room).
#include <cstdint>
#include <cstring>

#include "doorkit/control/macros.h"
#include "doorkit/io/colour_codes.h"
#include "doorkit/io/door_io.h"
#include "fuzz/fuzz_rig.h"

namespace {

template <class Record>
void Fill(Record& record, std::string_view bytes) {
  std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
}

}  // namespace

// Byte 0: bit 0 ansi on, bit 1 a local run; byte 1: the text's length; the text; then the bytes of
// the caller's record and of the host configuration (each as far as the input reaches, zero after).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const uint8_t flags = input.Byte();
  const std::string_view text = input.Take(input.Byte());
  fuzz::Rig rig;
  doorState.ansi = flags & 1;
  doorState.localMode = flags & 2;
  Fill(doorUser, input.Take(sizeof doorUser));
  Fill(hostConfig, input.Take(sizeof hostConfig));

  // Each translation on its own, in an order the output path does not use.
  PString<255> t = text;
  TranslateAtCodes(t);
  ExpandMacros(t);
  TranslatePipeCodes(t);

  rig.Run([&] {
    DoorPrint(text);
    DoorPrintLn(text);
  });
  return 0;
}
