// The sysop's terminal: any bytes, split over reads anywhere, become keystrokes; once no
// more is coming nothing is held back, and the decoder never takes more steps than bytes.
#include <cstdint>

#include "fuzz/fuzz_rig.h"
#include "platform/host/key_decoder.h"

// The first byte: bit 0 the flavour, bits 1-7 the size of each read (0: the whole rest).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const uint8_t head = input.Byte();
  host::KeyDecoder decoder(head & 1 ? host::KeyDecoder::Flavour::kLinux
                                    : host::KeyDecoder::Flavour::kRxvt);
  const size_t chunk = head >> 1 ? head >> 1 : size;
  size_t fed = 0, keys = 0;
  host::BiosKey key;
  while (!input.empty()) {
    const std::string_view part = input.Take(chunk);
    decoder.Feed(part);
    fed += part.size();
    while (decoder.Next(key, false))
      if (++keys > fed) fuzz::Fail("more keystrokes than bytes");
  }
  while (decoder.Next(key, true))
    if (++keys > fed) fuzz::Fail("more keystrokes than bytes");
  if (decoder.Holding()) fuzz::Fail("bytes held after the time for more has passed");
  return 0;
}
