// The serial layer over a real socket line: a caller's bytes both ways, carrier falling when
// the caller goes, and hanging up by dropping DTR.
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "comm/socket_line_fixture.h"

namespace comm_test {
namespace {

// The far end reads n bytes, the machine idling meanwhile.
std::string PeerReads(int fd, size_t n) {
  std::string got;
  char buf[256];
  while (got.size() < n) {
    for (int i = 0; i < 20; ++i) pc::Idle();
    ssize_t r = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (r > 0) got.append(buf, size_t(r));
    if (r == 0) break;
  }
  return got;
}

TEST_F(SocketLineTest, BytesBothWaysThenCarrierFallsWhenTheCallerGoes) {
  ASSERT_NE(port_, nullptr);
  EXPECT_TRUE(CarrierPresent(port_));
  for (char c : std::string("hello\xFF")) PortOps.WriteChar(port_, uint8_t(c));
  EXPECT_EQ(PeerReads(pair_[1], 6), "hello\xFF");
  ASSERT_EQ(send(pair_[1], "ok\r", 3, 0), 3);
  PString<255> text;
  CharSet cr;
  cr.Add('\r');
  ReadItemTimed(port_, text, 0, cr, 36);
  EXPECT_EQ(text.str(), "ok\r");
  close(pair_[1]);
  pair_[1] = -1;
  for (int i = 0; i < 50 && CarrierPresent(port_); ++i) pc::Idle();
  EXPECT_FALSE(CarrierPresent(port_));
  uint8_t c;
  ReadCharTimed(port_, c, 2);  // a vanished caller is a timeout, nothing worse
  EXPECT_EQ(LastComError, 12923);
}

TEST_F(SocketLineTest, HangUpByDtrEndsTheCall) {
  ModemRecord* modem = nullptr;
  ModemInit(modem, port_);
  ModemHangUp(modem, 0, true);
  EXPECT_EQ(PeerReads(pair_[1], 1), "");  // the peer sees the end of the call
  EXPECT_FALSE(CarrierPresent(port_));
  ModemFree(modem);
}

TEST_F(SocketLineTest, FlushOutputReachesAllButAFewKiBWhenThePeerDoesNotRead) {
  HwFlowOn(port_, 900, 500, 0x0A);  // RTS/CTS, as a door opens its port
  size_t written = 0;
  for (int idles = 0; idles < 2000 && written < 20000;) {
    if (PortOps.TxRoom(port_)) {
      PortOps.WriteChar(port_, 'w');
      ++written;
    } else {
      pc::Idle();
      ++idles;
    }
  }
  EXPECT_EQ(PortOps.HwFlowState(port_), 2);  // the line holds CTS off
  const size_t flushed = port_->OutCount;
  EXPECT_EQ(flushed, 1000u);
  FlushOutput(port_);
  std::string got;
  for (int quiet = 0; quiet < 5;) {
    for (int i = 0; i < 20; ++i) pc::Idle();
    char buf[4096];
    const ssize_t r = recv(pair_[1], buf, sizeof buf, MSG_DONTWAIT);
    quiet = r > 0 ? 0 : quiet + 1;
    if (r > 0) got.append(buf, size_t(r));
  }
  EXPECT_EQ(got.size(), written - flushed);  // everything but what was flushed
  EXPECT_LE(got.size(), 2 * host::Line::kTxFullMark);
}

}  // namespace
}  // namespace comm_test
