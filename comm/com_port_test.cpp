// The shared pieces of the serial layer: character sets, the error report, checked memory,
// the null driver and the termination handler.
#include <cstring>

#include "comm/comm_test_fixture.h"
#include "platform/dos/program_end.h"

namespace comm_test {
namespace {

// The exit chain as Halt runs it: while ExitProc is set, take it, clear it, call it.
void RunExitChain() {
  // ExitProc must be cleared before the call, not after: a procedure may put its predecessor back
  // there, which sends the loop round again, and clearing afterwards would lose it. A procedure
  // that sets nothing ends the chain.
  while (dos::ExitProcedure proc = dos::ExitProc) {
    dos::ExitProc = nullptr;
    proc();
  }
}

TEST(CharSetTest, BitCOfByteCDiv8) {
  CharSet set;
  set.Add(0x00);
  set.Add(0x0D);
  set.Add(0xFF);
  EXPECT_EQ(sizeof(CharSet), 32u);
  EXPECT_EQ(set.bits[0], 0x01);
  // 0x0D is 13: 13 div 8 gives byte 1 and 13 mod 8 gives bit 5, mask 0x20. In the same way 0xFF is
  // bit 7 of byte 31, the last bit of the set.
  EXPECT_EQ(set.bits[1], 0x20);
  EXPECT_EQ(set.bits[31], 0x80);
  EXPECT_TRUE(set.Has(0x0D));
  EXPECT_FALSE(set.Has(0x0C));
  EXPECT_FALSE(set.Empty());
  EXPECT_TRUE(CharSet().Empty());
}

TEST(RaiseErrorTest, HookSeesTheCodeButCannotChangeTheStatus) {
  // Static because ErrorHook is a plain function pointer: only a lambda without captures converts
  // to one, so it cannot reach ordinary locals.
  static uint16_t seen;
  static void* context;
  ComPort port;
  seen = 0;
  RaiseError(&port, 12923);  // the default hook: nothing else happens
  EXPECT_EQ(LastComError, 12923);
  port.ErrorContext = &port;
  port.ErrorHook = [](void* ctx, uint16_t& code) {
    seen = code;
    context = ctx;
    // This lands in the copy RaiseError makes after it has stored the status, so LastComError
    // still reads 18904 below.
    code = 1;
  };
  RaiseError(&port, 18904);
  EXPECT_EQ(LastComError, 18904);
  EXPECT_EQ(seen, 18904);
  EXPECT_EQ(context, &port);
  RaiseError(nullptr, 8);  // no port: only the status
  EXPECT_EQ(LastComError, 8);
  EXPECT_EQ(GetComError(), 8);
  SetComError(0);
  EXPECT_EQ(LastComError, 0);
}

TEST(AllocCheckedTest, ShortageGivesNullAndFalse) {
  SetComHeapLimit(100);
  // Starts out non-null, as b does below, so that a null seen after a refusal must have been
  // written by AllocChecked.
  void* a = reinterpret_cast<void*>(1);
  EXPECT_TRUE(AllocChecked(a, 60));
  EXPECT_NE(a, nullptr);
  void* b = reinterpret_cast<void*>(1);
  // 60 of the 100 bytes are taken, so 40 remain and 41 is the smallest request that is refused. A
  // refusal leaves the count at 60.
  EXPECT_FALSE(AllocChecked(b, 41));
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(ComHeapUsed(), 60u);
  FreeChecked(a, 60);
  EXPECT_EQ(a, nullptr);
  FreeChecked(a, 60);  // a null pointer is left alone
  // Had the second release been counted too, the unsigned total would have wrapped below zero to a
  // huge value.
  EXPECT_EQ(ComHeapUsed(), 0u);
  // The limit is global to the process, so it is lifted again for the tests that follow.
  SetComHeapLimit(SIZE_MAX);
  EXPECT_TRUE(InRange(10, 10, 65521));
  EXPECT_TRUE(InRange(65521, 10, 65521));
  EXPECT_FALSE(InRange(9, 10, 65521));
  EXPECT_FALSE(InRange(65522, 10, 65521));
}

TEST(NullDriverTest, EveryOperationAnswers8905AndTouchesNothing) {
  pc::Machine machine(std::make_unique<pc::ManualClock>(kNoonUs));
  pc::MachineScope scope(machine);
  InstallNullDriver();
  // No record lies at this address; it serves only to be compared after ClosePort, which must
  // neither follow it nor set it to null.
  ComPort* port = reinterpret_cast<ComPort*>(0x1234);
  auto expectRefused = [](const char* what) { EXPECT_EQ(LastComError, 8905) << what; };
  PortOps.OpenKeepLine(port, 0, 100, 100);
  expectRefused("OpenKeepLine");
  PortOps.OpenWithLine(port, 0, 9600, 0, 8, 1, 100, 100, 0x77);
  expectRefused("OpenWithLine");
  PortOps.ClosePort(port);
  expectRefused("ClosePort");
  EXPECT_EQ(port, reinterpret_cast<ComPort*>(0x1234));
  uint8_t c = 'c';
  PortOps.ReadChar(nullptr, c);
  PortOps.PeekAhead(nullptr, c, 1);
  EXPECT_EQ(c, 'c');
  int32_t speed = 7;
  uint8_t parity = 7, data = 7, stop = 7;
  PortOps.GetLineParams(nullptr, speed, parity, data, stop, true);
  // Four outputs still at 7 add up to 28; the buffer figures below are checked the same way, 1 + 2
  // + 3 + 4 = 10.
  EXPECT_EQ(speed + parity + data + stop, 28);
  bool dtr = true, rts = false;
  PortOps.GetControlLines(nullptr, dtr, rts);
  EXPECT_TRUE(dtr);
  uint16_t a = 1, b = 2, d = 3, e = 4;
  PortOps.QueryBuffers(nullptr, a, b, d, e);
  EXPECT_EQ(a + b + d + e, 10);
  EXPECT_FALSE(PortOps.RxWaiting(nullptr));
  EXPECT_FALSE(PortOps.TxRoom(nullptr));
  EXPECT_EQ(PortOps.PollLineStatus(nullptr), 0);
  EXPECT_EQ(PortOps.PollModemStatus(nullptr), 0);
  EXPECT_EQ(PortOps.HwFlowState(nullptr), 0);
  EXPECT_EQ(PortOps.SwFlowState(nullptr), 0);
  expectRefused("SwFlowState");
  PortOps.WriteChar(nullptr, 'x');
  expectRefused("WriteChar");
  EXPECT_FALSE(CarrierPresent(nullptr));
  PortOps.RaiseError(nullptr, 12922);
  EXPECT_EQ(LastComError, 12922);  // shared by every driver
}

// Records which close operation ran for which port.
std::vector<std::pair<char, ComPort*>> closed;
// CloseProc receives nothing but the port, so the driver's letter is a template argument, giving
// each driver a function of its own.
template <char Driver>
void RecordingClose(ComPort*& port) {
  closed.push_back({Driver, port});
  // The slot is found through port, so this has to come before port is set to null.
  PortSlots[port->SlotIndex] = nullptr;
  port = nullptr;
}

TEST(TerminationTest, ForgottenPortsAreClosedOnceByTheirOwnDriver) {
  pc::Machine machine(std::make_unique<pc::ManualClock>(kNoonUs));
  pc::MachineScope scope(machine);
  dos::ExitProc = nullptr;
  ComStartUp();
  ComStartUp();  // a second start-up does not chain the handler twice
  ComPort uartPort, fossilPort;
  uartPort.SlotIndex = 2;
  uartPort.CloseProc = RecordingClose<'U'>;
  fossilPort.SlotIndex = 9;
  fossilPort.CloseProc = RecordingClose<'F'>;
  PortSlots[2] = &uartPort;
  PortSlots[9] = &fossilPort;
  // Its ClosePort only refuses, so the ports can be closed only through the CloseProc each one
  // carries.
  InstallNullDriver();  // whichever driver is installed at the end
  closed.clear();
  RunExitChain();
  // An assertion that stops the test, since the next lines index both entries.
  ASSERT_EQ(closed.size(), 2u);
  EXPECT_EQ(closed[0], std::make_pair('U', &uartPort));
  EXPECT_EQ(closed[1], std::make_pair('F', &fossilPort));
  EXPECT_EQ(PortSlots[2], nullptr);
  EXPECT_EQ(dos::ExitProc, nullptr);
}

TEST(TerminationTest, HandsOnToTheEarlierExitProcedure) {
  pc::Machine machine(std::make_unique<pc::ManualClock>(kNoonUs));
  pc::MachineScope scope(machine);
  static bool earlierRan;
  earlierRan = false;
  // Set before ComStartUp, so the serial layer's handler goes in front of it. RunExitChain has
  // cleared ExitProc by then, so this one runs only if that handler passes control on.
  dos::ExitProc = [] { earlierRan = true; };
  ComStartUp();
  RunExitChain();
  EXPECT_TRUE(earlierRan);
}

TEST_F(ComTest, TerminationClosesARealUartPort) {
  dos::ExitProc = nullptr;
  ComStartUp();
  ComPort* port = Open();
  // Copied now because the close releases the record that holds it.
  const pc::FarPtr vector = port->SavedState.vector;
  RunExitChain();
  EXPECT_EQ(PortSlots[1], nullptr);
  EXPECT_EQ(ComHeapUsed(), 0u);
  // 0x0C is the vector of IRQ 4, and it must hold the handler that was there before the open.
  EXPECT_EQ(pc::GetIntVec(0x0C), vector);
  EXPECT_EQ(uart_.modemControl(), 0);
}

}  // namespace
}  // namespace comm_test
