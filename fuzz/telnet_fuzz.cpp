// The telnet protocol on a caller's socket: whatever the peer sends, in reads of any size,
// is taken apart without fault and with the same result as in one read; the data handed on
// is never more than what came in, and text without commands comes through as the network
// virtual terminal's form has it.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_rig.h"
#include "platform/host/line_telnet.h"

namespace {

struct Recorder : host::Telnet::Sink {
  std::string data, wire;
  size_t breaks = 0;
  void TelnetData(const uint8_t* bytes, size_t size) override {
    data.append(reinterpret_cast<const char*>(bytes), size);
  }
  void TelnetWire(const char* bytes, size_t size) override { wire.append(bytes, size); }
  void TelnetBreak() override { ++breaks; }
  bool operator==(const Recorder& other) const {
    return data == other.data && wire == other.wire && breaks == other.breaks;
  }
};

// What the protocol makes of `peer` read `chunk` bytes at a time, and of the door's answer
// (the same bytes and a BREAK) sent back in whatever state the peer left it.
Recorder Receive(std::string_view peer, size_t chunk, bool negotiate) {
  Recorder sink;
  host::Telnet telnet(sink, negotiate);
  for (size_t at = 0; at < peer.size(); at += chunk) {
    const std::string_view part = peer.substr(at, chunk);
    telnet.FromPeer(reinterpret_cast<const uint8_t*>(part.data()), part.size());
  }
  telnet.ToPeer(reinterpret_cast<const uint8_t*>(peer.data()), peer.size());
  telnet.BreakToPeer();
  return sink;
}

std::string PlainNvt(std::string_view sent) {
  std::string data;
  for (size_t i = 0; i < sent.size(); ++i)
    if (i == 0 || sent[i - 1] != '\r' || (sent[i] != '\0' && sent[i] != '\n')) data += sent[i];
  return data;
}

}  // namespace

// The first byte: bit 0 negotiate, bits 1-7 the size of each read (0: one byte at a time).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const uint8_t head = input.Byte();
  const size_t chunk = head >> 1 ? head >> 1 : 1;
  const std::string_view peer = input.Rest();
  const Recorder split = Receive(peer, chunk, head & 1);
  // The line takes a peer's unasked compression subnegotiations out before the telnet
  // library sees them, broken subnegotiations around them included. A few malformed
  // sequences beyond those (a subnegotiation started inside another) can still make the
  // library start inflating, and then where the reads fall decides what is lost: input with
  // SB COMPRESS2 anywhere is kept out of the split check.
  const bool compressStart = peer.find("\xFA\x56") != std::string_view::npos;
  if (!compressStart && !(split == Receive(peer, peer.size() + 1, head & 1)))
    fuzz::Fail("the result depends on how the peer's bytes were split into reads");
  if (split.data.size() > peer.size()) fuzz::Fail("more data handed on than was given");
  if (peer.find('\xFF') == std::string_view::npos && split.data != PlainNvt(peer))
    fuzz::Fail("plain text came through changed");
  return 0;
}
