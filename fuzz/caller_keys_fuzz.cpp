// The caller's key bytes on their way to the UART: split over reads anywhere they give the
// same bytes as in one read; once no more is coming nothing is held back; never more bytes
// out than in; and bytes that each come late are never joined into a key (only Backspace
// changes).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_rig.h"
#include "platform/host/caller_keys.h"

namespace {

// The bytes the UART gets for `bytes` fed `chunk` bytes at a time, each read gapUs after the
// one before, then whatever is held once no more is coming.
std::string Translate(std::string_view bytes, size_t chunk, int64_t gapUs) {
  host::CallerKeys keys;
  std::vector<uint8_t> out;
  int64_t now = 0;
  for (size_t at = 0; at < bytes.size(); at += chunk, now += gapUs) {
    const std::string_view read = bytes.substr(at, chunk);
    keys.Feed(reinterpret_cast<const uint8_t*>(read.data()), read.size(), now, out);
    if (out.size() > at + read.size()) fuzz::Fail("more bytes out than in");
  }
  keys.Flush(out);
  if (keys.Holding()) fuzz::Fail("bytes held after the time for more has passed");
  return std::string(out.begin(), out.end());
}

}  // namespace

// The first byte: the size of each read (0: one byte at a time).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const uint8_t head = input.Byte();
  const size_t chunk = head ? head : 1;
  const std::string_view bytes = input.Rest();
  if (Translate(bytes, chunk, 0) != Translate(bytes, bytes.size() + 1, 0))
    fuzz::Fail("keys depend on how the bytes were split into reads");
  std::string backspaced(bytes);
  for (char& c : backspaced)
    if (c == '\x7F') c = '\x08';
  if (Translate(bytes, 1, host::CallerKeys::kHoldUs) != backspaced)
    fuzz::Fail("bytes that came late were joined into a key");
  return 0;
}
