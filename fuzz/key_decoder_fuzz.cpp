// The sysop's terminal: any bytes, split over reads anywhere, become the same keystrokes as
// when they arrive in one read; once no more is coming nothing is held back, and there are
// never more keystrokes than bytes.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_rig.h"
#include "platform/host/key_decoder.h"

namespace {

// The keystrokes of `bytes` fed `chunk` bytes at a time, each read decoded as far as it goes,
// then the rest taken once no more is coming.
std::vector<host::BiosKey> Decode(std::string_view bytes, size_t chunk,
                                  host::KeyDecoder::Flavour flavour) {
  host::KeyDecoder decoder(flavour);
  std::vector<host::BiosKey> keys;
  host::BiosKey key;
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    decoder.Feed(bytes.substr(at, chunk));
    while (decoder.Next(key, false)) {
      keys.push_back(key);
      if (keys.size() > at + chunk) fuzz::Fail("more keystrokes than bytes");
    }
  }
  while (decoder.Next(key, true)) {
    keys.push_back(key);
    if (keys.size() > bytes.size()) fuzz::Fail("more keystrokes than bytes");
  }
  if (decoder.Holding()) fuzz::Fail("bytes held after the time for more has passed");
  return keys;
}

}  // namespace

// The first byte: bit 0 the flavour, bits 1-7 the size of each read (0: one byte at a time).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const uint8_t head = input.Byte();
  const auto flavour =
      head & 1 ? host::KeyDecoder::Flavour::kLinux : host::KeyDecoder::Flavour::kRxvt;
  const size_t chunk = head >> 1 ? head >> 1 : 1;
  const std::string_view bytes = input.Rest();
  if (Decode(bytes, chunk, flavour) != Decode(bytes, bytes.size() + 1, flavour))
    fuzz::Fail("keystrokes depend on how the bytes were split into reads");
  return 0;
}
