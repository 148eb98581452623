// The telnet protocol on a caller's socket: whatever the peer sends, in reads of any size,
// is taken apart without fault, and the data handed on is never more than what came in.
#include <cstdint>

#include "fuzz/fuzz_rig.h"
#include "platform/host/line_telnet.h"

namespace {

struct Counter : host::Telnet::Sink {
  size_t data = 0, wire = 0, breaks = 0;
  void TelnetData(const uint8_t*, size_t size) override { data += size; }
  void TelnetWire(const char*, size_t size) override { wire += size; }
  void TelnetBreak() override { ++breaks; }
};

}  // namespace

// The first byte: bit 0 negotiate, bits 1-7 the size of each read (0: the whole rest).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const uint8_t head = input.Byte();
  Counter sink;
  host::Telnet telnet(sink, head & 1);
  const size_t chunk = head >> 1 ? head >> 1 : size;
  const std::string_view peer = input.Rest();
  while (!input.empty()) {
    const std::string_view part = input.Take(chunk);
    telnet.FromPeer(reinterpret_cast<const uint8_t*>(part.data()), part.size());
  }
  if (sink.data > peer.size()) fuzz::Fail("telnet handed on more data than it was given");
  // What the door sends back goes out whatever state the peer left the protocol in.
  telnet.ToPeer(reinterpret_cast<const uint8_t*>(peer.data()), peer.size());
  telnet.BreakToPeer();
  return 0;
}
