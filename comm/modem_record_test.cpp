// The modem record: creating, freeing and hanging up by dropping DTR.
#include "comm/modem_record.h"

#include <cstring>

#include "comm/comm_test_fixture.h"

namespace comm_test {
namespace {

// Creates a modem record over an open port and checks what it leaves behind: the port's bytes, the
// heap count and the sent text must be the same after the record is freed. A failed allocation
// must reach the port's ErrorHook as well as LastComError. The hang-up test reads the recorded
// control line writes with their times, so the record has to exist, and the recordings be cleared,
// before the call.
TEST_F(ComTest, ModemInitFillsTheDefaultsAndLeavesThePortAlone) {
  ComPort* port = Open();
  unsigned char before[sizeof(ComPort)];
  std::memcpy(before, port, sizeof before);
  const size_t held = ComHeapUsed();
  ModemRecord* modem = nullptr;
  ModemInit(modem, port);
  ASSERT_NE(modem, nullptr);
  EXPECT_EQ(LastComError, 0);
  EXPECT_EQ(modem->Port, port);
  EXPECT_EQ(modem->Prefix.str(), "AT");
  EXPECT_EQ(modem->ShortTimeout, 182);
  EXPECT_EQ(modem->LongTimeout, 1092);
  EXPECT_EQ(modem->QuietTicks, 2);
  EXPECT_EQ(modem->SpeedEnd, '/');
  EXPECT_TRUE(modem->AwaitResponse);
  EXPECT_EQ(modem->ConnectSpeed, 0);
  EXPECT_EQ(modem->SRegisterLimits[2].def, 43);
  EXPECT_EQ(modem->SRegisterLimits[12].min, 20);
  EXPECT_EQ(modem->SRegisterLimits[12].def, 50);
  ModemFree(modem);
  EXPECT_EQ(modem, nullptr);
  EXPECT_EQ(ComHeapUsed(), held);
  EXPECT_EQ(std::memcmp(before, port, sizeof before), 0);
  EXPECT_EQ(line_.sent, "");
}

TEST_F(ComTest, ModemInitWithoutMemoryReports8) {
  ComPort* port = Open();
  static uint16_t seen;
  seen = 0;
  port->ErrorHook = [](void*, uint16_t& code) { seen = code; };
  // One byte too few for a record on top of what the open port already holds, so the allocation in
  // ModemInit fails.
  SetComHeapLimit(ComHeapUsed() + sizeof(ModemRecord) - 1);
  ModemRecord* modem = nullptr;
  ModemInit(modem, port);
  EXPECT_EQ(modem, nullptr);
  EXPECT_EQ(LastComError, 8);
  EXPECT_EQ(seen, 8);
}

TEST_F(ComTest, HangUpDropsDtrForEightTicks) {
  Clock().SetIdleStep(1000);
  ComPort* port = Open();
  ModemRecord* modem = nullptr;
  ModemInit(modem, port);
  modem->ConnectSpeed = 14400;
  line_.outputs.clear();
  line_.outputTimes.clear();
  ModemHangUp(modem, 0, true);
  EXPECT_EQ(LastComError, 0);
  EXPECT_EQ(modem->ConnectSpeed, 0);
  ASSERT_EQ(line_.outputs.size(), 2u);
  EXPECT_EQ(line_.outputs[0] & 0x01, 0);
  EXPECT_EQ(line_.outputs[1] & 0x01, 1);
  const int64_t lowUs = line_.outputTimes[1] - line_.outputTimes[0];
  const int64_t tickUs = pc::kDayUs / pc::kTicksPerDay;
  // A drop can begin anywhere inside a tick, so 8 full ticks take more than 8 and at most 9 tick
  // lengths; the extra 1000 matches the idle step set above.
  EXPECT_GT(lowUs, 8 * tickUs);
  EXPECT_LE(lowUs, 9 * tickUs + 1000);
  EXPECT_EQ(line_.sent, "");
  ModemFree(modem);
}

TEST_F(ComTest, HangUpWithoutARecordTouchesNothing) {
  ComPort* port = Open();
  line_.outputs.clear();
  // Planted so that the 0 below proves the status is reset before the null record ends the call.
  LastComError = kComTimeout;
  ModemHangUp(nullptr, 0, true);
  EXPECT_EQ(LastComError, 0);
  EXPECT_TRUE(line_.outputs.empty());
  PortOps.ClosePort(port);
}

}  // namespace
}  // namespace comm_test
