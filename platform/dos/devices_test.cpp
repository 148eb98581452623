// The serial devices as the door itself reads and writes them: COMn straight to its line.
#include "platform/dos/devices.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include "platform/dos/com2_line_fixture.h"
#include "platform/pc/uart16550.h"

namespace dos::testing {
namespace {

// The caller hangs up should the door wait on once it has taken everything he sent.
class HangUpWhenWaitedOn : public pc::IdleSource {
 public:
  explicit HangUpWhenWaitedOn(int caller) : caller_(caller) { pc::M().AddIdleSource(this); }
  ~HangUpWhenWaitedOn() override { pc::M().RemoveIdleSource(this); }
  HangUpWhenWaitedOn(const HangUpWhenWaitedOn&) = delete;
  HangUpWhenWaitedOn& operator=(const HangUpWhenWaitedOn&) = delete;

  void PreparePoll(std::vector<pollfd>& /*fds*/, int64_t& /*timeoutUs*/) override {}
  void Service(std::span<const pollfd> /*fds*/) override {
    int unread = 0;
    const uint16_t lsr = uint16_t(host::UartOf(2)->base() + pc::uart::kLsr);
    const bool allTaken = ioctl(caller_, SIOCOUTQ, &unread) == 0 && unread == 0 &&
                          host::LineOf(2)->RxWaiting() == 0 && !(pc::In8(lsr) & pc::uart::kLsrDr);
    if (allTaken) shutdown(caller_, SHUT_RDWR);
  }

 private:
  int caller_;
};

using ComDeviceTest = Com2LineTest;

// A read of COMn gives what has arrived, up to the count, as soon as there is something: a
// door asking for a block gets the caller's short answer, and the call goes on.
TEST_F(ComDeviceTest, AReadGivesWhatHasArrived) {
  Handle h = 0;
  ASSERT_EQ(Open("COM2", kAccessReadWrite, h), kOk);
  char buffer[1024];
  uint16_t done = 0;
  for (const std::string answer : {"yes\r", "no\r"}) {
    CallerSends(answer);
    HangUpWhenWaitedOn caller(caller_);
    EXPECT_EQ(Read(h, buffer, sizeof buffer, done), kOk);
    EXPECT_EQ(std::string(buffer, done), answer);
  }
  ASSERT_TRUE(host::LineOf(2)->Carrier());
  EXPECT_EQ(Write(h, "ok", 2, done), kOk);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(CallerReceives(2), "ok");
  Close(h);
}

}  // namespace
}  // namespace dos::testing
