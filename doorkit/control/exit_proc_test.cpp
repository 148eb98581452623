#include "doorkit/control/exit_proc.h"

#include <string>

#include "doorkit/control/control_test_rig.h"
#include "doorkit/control/uart_call_rig.h"
#include "doorkit/io/door_output.h"
#include "platform/pc/crt.h"
#include "platform/pc/fossil.h"
#include "platform/pc/fossil_port.h"
#include "platform/pc/uart16550.h"

namespace {

using control_test::ControlRig;

constexpr pc::FarPtr kWhere = pc::Far(0x0014, 0xDB02);

class ExitProcTest : public ControlRig {
 protected:
  // A local call with both drop files of node 0, 30 minutes at start.
  void StartLocalCall() {
    DoorUser user{};
    user.userLocal = 1;
    user.minutesLeft = 30;
    WriteRecord("PCEDOOR.DA0", user);
    WriteRecord("EXPRESS.CF0", HostConfig{});
    // Both records must be on disk by now: start-up reads them once, and only a file read then is
    // written back at the end.
    Env({"PCEXPRESS=C:\\"});
    DoorStart();
  }
  void Minutes(int n) {
    // Widened before multiplying: 36 minutes are 2,160,000,000 microseconds, more than a 32-bit
    // int holds.
    static_cast<pc::ManualClock&>(machine_.Time()).Advance(int64_t(n) * 60'000'000);
  }
  int MinutesLeftWritten() const { return ReadRecord<DoorUser>("PCEDOOR.DA0").minutesLeft; }
  int Row(const std::string& text) const {
    for (int row = 1; row <= 25; ++row)
      if (ScreenRow(row) == text) return row;
    // Rows count from 1, so 0 can stand for text that is not on the screen.
    return 0;
  }
};

TEST_F(ExitProcTest, RunTimeErrorIsReportedToBothSidesAndEndsWithCodeZero) {
  StartLocalCall();
  // The report goes out through the ordinary output path, to the caller as well.
  doorState.localMode = false;
  doorState.ansi = true;
  Minutes(7);
  EXPECT_EQ(EndOf([] { dos::RunErrorAt(200, kWhere); }), 0);
  EXPECT_EQ(dos::ErrorAddr, 0u);

  // As wide as the heading line: 7 dashes, 21 characters of title and 37 dashes make 65.
  const std::string rule(65, '\xC4');
  const std::string report =
      "\x1B[0;37m\x1B[40m\x1B[2J\x1B[H\r\n\r\n\r\n"
      "  * DELKOR has trapped a runtime error.\r\n\r\n"
      "  This is NOT a DELKOR error, DELKOR is just reporting the error so\r\n"
      "  you may inform the author of the error or take precautions not to\r\n"
      "  let an error in a door ruine your bbs.\r\n\r\n"
      "  " +
      std::string(7, '\xC4') + "[ ERROR INFORMATION ]" + std::string(37, '\xC4') +
      "\r\n"
      "  FATAL ERROR: Division by zero at 0014:DB02\r\n"
      "  " +
      rule + "\r\n\r\n\r\n";
  EXPECT_EQ(Sent(), report);
  const int line = Row("  FATAL ERROR: Division by zero at 0014:DB02");
  EXPECT_GT(line, 0);
  EXPECT_EQ(ScreenRow(line + 1), "  " + rule);
  // Written back first, with the minutes used.
  EXPECT_EQ(MinutesLeftWritten(), 23);
}

TEST_F(ExitProcTest, WithoutTheReportTheErrorNumberStays) {
  StartLocalCall();
  // The exit procedure then skips the report, the one step that clears the exit code and the error
  // address.
  doorState.reportRunErrors = false;
  EXPECT_EQ(EndOf([] { dos::RunErrorAt(200, kWhere); }), 200);
  EXPECT_EQ(dos::ErrorAddr, kWhere);
  EXPECT_EQ(Row("  FATAL ERROR: Division by zero at 0014:DB02"), 0);
}

// The drop files are written back before the report, so a caller who hangs up during it
// still has the minutes used counted.
TEST_F(ExitProcTest, CarrierLostDuringTheReportEndsWithCode99) {
  StartLocalCall();
  doorState.localMode = false;
  doorState.carrierCheck = true;
  line_.carrier = false;
  Minutes(4);
  EXPECT_EQ(EndOf([] { dos::RunErrorAt(200, kWhere); }), 99);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(MinutesLeftWritten(), 26);
}

TEST_F(ExitProcTest, NormalEndPutsBackScreenModeAttributeAndOpenMode) {
  // Set before start-up, which remembers it as the attribute to put back.
  pc::crt::SetTextAttr(0x1E);
  StartLocalCall();
  pc::crt::TextMode(pc::crt::kCO80 + pc::crt::kFont8x8);
  pc::crt::SetTextAttr(0x4F);
  dos::FileMode = 0x42;
  Minutes(2);
  // No error address is set, so no report runs and the door's own code 3 stays.
  EXPECT_EQ(EndOf([] { dos::Halt(3); }), 3);
  EXPECT_EQ(pc::crt::LastMode(), pc::crt::kCO80);
  EXPECT_EQ(pc::crt::ScreenRows(), 25);
  EXPECT_EQ(pc::crt::TextAttr(), 0x1E);
  EXPECT_EQ(dos::FileMode, 2);
  EXPECT_EQ(MinutesLeftWritten(), 28);
}

TEST_F(ExitProcTest, OnlyTheDropFileThatWasReadIsWrittenBack) {
  DoorUser user{};
  user.minutesLeft = 30;
  WriteRecord("PCEDOOR.DA0", user);
  Env({"PCEXPRESS=C:\\"});
  DoorStart();
  EXPECT_TRUE(doorState.localMode);
  Minutes(5);
  EXPECT_EQ(EndOf([] { dos::Halt(0); }), 0);
  EXPECT_EQ(MinutesLeftWritten(), 25);
  // The write-back must not create a file that start-up did not find.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "EXPRESS.CF0"));
}

class RemoteExitTest : public control_test::UartCallRig {
 protected:
  // A remote call on COM2 started afresh, through the UART or (port type 3) the FOSSIL.
  void StartRemoteCall(uint8_t portType = 0) {
    BothDropFiles(RemoteCaller(2, portType));
    doorState = DoorState();
    dos::ExitProc = control_test::EndAsException;
    DoorStart();
    ASSERT_NE(doorPort, nullptr);
  }
};

// However the call ends, what was queued reaches the caller while the carrier holds, and the
// port is closed with DTR and RTS still up, so the host keeps the caller.
TEST_F(RemoteExitTest, PortIsDrainedAndClosedWithItsLinesUp) {
  for (int code : {0, 1}) {
    SCOPED_TRACE(code);
    wire_.sent.clear();
    StartRemoteCall();
    DoorPrint("Goodbye!");
    EXPECT_EQ(EndOf([code] { dos::Halt(uint16_t(code)); }), code);
    EXPECT_EQ(wire_.sent, "Goodbye!");
    EXPECT_EQ(LinesUp(), 0x03);
    EXPECT_FALSE(AnyPortOpen());
    EXPECT_EQ(doorPort, nullptr);
    EXPECT_EQ(doorModem, nullptr);
    EXPECT_FALSE(doorState.carrierCheck);
  }
}

// A line full to its mark holds CTS off, and the driver stops with its ring still holding the
// last screen; a caller who reads makes room once the program has waited a moment. The exit's
// drain must wait for the ring, or it is thrown away at the close: also when the line no
// longer holds anything itself and the transmitter is empty, with CTS still off.
TEST_F(RemoteExitTest, TheRingBehindAFullLineReachesACallerWhoReads) {
  for (bool lineHolds : {true, false}) {
    SCOPED_TRACE(lineHolds ? "the line holds" : "only CTS holds");
    wire_.sent.clear();
    struct CallerReads : pc::IdleSource {
      comm_test::FakeLine& line;
      int64_t fromUs = 0;  // the machine time from which the caller has taken what the line holds
      explicit CallerReads(comm_test::FakeLine& l) : line(l) {}
      void PreparePoll(std::vector<pollfd>&, int64_t&) override {}
      void Service(std::span<const pollfd>) override {
        if ((line.inputs & pc::uart::kMsrCts) || pc::M().Time().LocalUs() < fromUs) return;
        line.holding = false;
        line.room = std::numeric_limits<size_t>::max();
        line.Change(uint8_t(line.inputs | pc::uart::kMsrCts));
      }
    } caller(wire_);
    StartRemoteCall();
    wire_.room = 0;
    wire_.holding = lineHolds;
    wire_.Change(uint8_t(wire_.inputs & ~pc::uart::kMsrCts));
    std::string last;
    for (char c = 'a'; c <= 'l'; ++c) {
      const std::string line(250, c);
      DoorPrint(line);
      last += line;
    }
    ASSERT_GT(doorPort->OutCount, 0);
    static_cast<pc::ManualClock&>(machine_.Time()).Advance(10'000);  // the chip has gone quiet
    caller.fromUs = machine_.Time().LocalUs() + 1;
    machine_.AddIdleSource(&caller);
    EXPECT_EQ(EndOf([] { dos::Halt(0); }), 0);
    machine_.RemoveIdleSource(&caller);
    EXPECT_EQ(wire_.sent, last);
  }
}

// What is still queued has 10 ticks to leave while the caller is there and the UART sends;
// the kit's timer runs out on the 11th tick. The rest goes with the port. Without a carrier
// there is no one to wait for.
TEST_F(RemoteExitTest, QueuedOutputHasTenTicksWhileTheCarrierHolds) {
  using namespace pc::uart;
  static_cast<pc::ManualClock&>(machine_.Time()).SetIdleStep(1000);  // ticks counted exactly
  wire_.room = 0;  // the characters leave at the line's 9600 bps
  for (bool carrier : {true, false}) {
    SCOPED_TRACE(carrier ? "carrier" : "no carrier");
    wire_.Change(kMsrCts | kMsrDsr | kMsrDcd);
    wire_.sent.clear();
    StartRemoteCall();
    for (int i = 0; i < 8; ++i) DoorPrint(std::string(250, 'x'));  // two seconds of line time
    if (!carrier) wire_.Change(kMsrCts | kMsrDsr);
    const int32_t before = CurrentTicks();
    EXPECT_EQ(EndOf([] { dos::Halt(0); }), 0);
    EXPECT_EQ(CurrentTicks() - before, carrier ? 11 : 0);
    EXPECT_LT(wire_.sent.size(), 2000u);
    EXPECT_FALSE(AnyPortOpen());
  }
}

// The caller's keys the door did not read are dropped before the port is closed: a resident
// FOSSIL keeps its buffer past the door, and they are no keys for the host.
TEST_F(RemoteExitTest, UnreadKeysAreDroppedFromTheFossilsBuffer) {
  pc::InstallResidentFossil({{}, {kCom2Base, 3}});
  StartRemoteCall(3);
  for (char c : std::string("typed ahead")) {
    uart_.ReceiveWire(uint8_t(c));
    pc::Service();
  }
  const pc::fossil::Port& fossilPort = pc::fossil::Ports()[1];
  ASSERT_EQ(fossilPort.rx.count(), 11u);
  EXPECT_EQ(EndOf([] { dos::Halt(0); }), 0);
  EXPECT_TRUE(fossilPort.rx.empty());
  EXPECT_FALSE(fossilPort.active);
  pc::RemoveResidentFossil();
}

}  // namespace
