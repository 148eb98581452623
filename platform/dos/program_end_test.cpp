// Program end: the exit chain's order, Halt inside an exit procedure, run-time errors with their
// location, the division trap, termination signals and the file-size limit. Each end runs in a
// death test's child.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/dos/program_end.h"
#include "platform/pc/machine.h"

namespace dos {
namespace {

ExitProcedure saved1, saved2, saved3;

void Exit1() {
  ExitProc = saved1;
  std::fprintf(stderr, "1 code=%u\n", unsigned(ExitCode));
}
void Exit2() {
  ExitProc = saved2;
  std::fprintf(stderr, "2 ");
  Halt(7);
  std::fprintf(stderr, "after halt ");  // never reached
}
void Exit3() {
  ExitProc = saved3;
  std::fprintf(stderr, "3 ");
}

void InstallChain() {
  saved1 = ExitProc, ExitProc = Exit1;
  saved2 = ExitProc, ExitProc = Exit2;
  saved3 = ExitProc, ExitProc = Exit3;
}

TEST(ProgramEndDeathTest, TheChainRunsLastInstalledFirstAndHaltInsideItGoesOn) {
  EXPECT_EXIT(
      {
        InstallChain();
        Halt(3);
      },
      ::testing::ExitedWithCode(7), "^3 2 1 code=7\n$");
}

// Reports the error an exit procedure sees and where it lies relative to `near`.
const void* near = nullptr;
void ReportError() {
  uint32_t at = (uint32_t(pc::SegOf(ErrorAddr)) << 16) | pc::OffOf(ErrorAddr);
  pc::FarPtr base = LocationOf(near);
  uint32_t from = (uint32_t(pc::SegOf(base)) << 16) | pc::OffOf(base);
  std::fprintf(stderr, "code=%u within=%d\n", unsigned(ExitCode),
               ErrorAddr != 0 && at >= from && at < from + 256);
}

__attribute__((noinline)) void FailWith150() {
  RunError(150);
}

TEST(ProgramEndDeathTest, RunErrorRecordsTheCallersLocation) {
  EXPECT_EXIT(
      {
        near = reinterpret_cast<const void*>(&FailWith150);
        ExitProc = ReportError;
        FailWith150();
      },
      ::testing::ExitedWithCode(150), "^code=150 within=1\n$");
}

// Divides in the processor, so the divide error traps for real (a C++ division by zero would
// be caught by the sanitizer instead).
__attribute__((noinline)) int Divide(int dividend, int divisor) {
  asm volatile("cltd\n\tidivl %1" : "+a"(dividend) : "r"(divisor) : "edx", "cc");
  return dividend;
}

TEST(ProgramEndDeathTest, DivisionByZeroIsRunTimeError200AtTheFaultingInstruction) {
  EXPECT_EXIT(
      {
        pc::Machine machine;
        pc::MachineScope scope(machine);
        InstallSignals(machine);
        near = reinterpret_cast<const void*>(&Divide);
        ExitProc = ReportError;
        volatile int zero = 0;
        Divide(1, zero);
      },
      ::testing::ExitedWithCode(200), "^code=200 within=1\n$");
}

void SayChain() {
  std::fprintf(stderr, "chain code=%u\n", unsigned(ExitCode));
}
void SayHangup() {
  std::fprintf(stderr, "hangup ");
}

TEST(ProgramEndDeathTest, TerminationSignalsEndThroughTheChainAtTheNextPlatformCall) {
  struct Case {
    int signo;
    int code;
  } cases[] = {{SIGTERM, 143}, {SIGHUP, 129}, {SIGINT, 130}};
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          pc::Machine machine;
          pc::MachineScope scope(machine);
          InstallSignals(machine);
          ExitProc = SayChain;
          raise(c.signo);
          std::fprintf(stderr, "flag only ");
          pc::Service();
          std::fprintf(stderr, "still running ");
        },
        ::testing::ExitedWithCode(c.code),
        "^flag only chain code=" + std::to_string(c.code) + "\n$");
  }
}

TEST(ProgramEndDeathTest, AHangupHandlerReplacesTheDefaultEnd) {
  EXPECT_EXIT(
      {
        pc::Machine machine;
        pc::MachineScope scope(machine);
        InstallSignals(machine);
        SetHangupHandler(SayHangup);
        ExitProc = SayChain;
        raise(SIGHUP);
        pc::Service();
        Halt(5);
      },
      ::testing::ExitedWithCode(5), "^hangup chain code=5\n$");
}

// A machine whose clock moves only when told, so no tick comes unasked.
struct QuietMachine {
  pc::Machine machine{std::make_unique<pc::ManualClock>(0)};
  pc::MachineScope scope{machine};
  QuietMachine() { InstallSignals(machine); }
};

// A timer interrupt's handler during which the signal arrives: it makes platform calls, lets
// other interrupts in as handlers may, and only then signals the end of the interrupt.
void SignalInsideTheTimerInterrupt(pc::Regs&) {
  raise(SIGTERM);
  pc::Service();
  pc::Sti();
  pc::Service();
  std::fprintf(stderr, "handler done ");
  pc::Out8(0x20, 0x20);
}

TEST(ProgramEndDeathTest, ASignalEndsTheProgramOnlyWhereInterruptsCanBeDelivered) {
  struct Case {
    const char* where;
    void (*run)();
  } cases[] = {
      {"handler",
       [] {
         pc::SetIntVec(0x08, SignalInsideTheTimerInterrupt);
         pc::Out8(0x21, 0xFE);  // the timer's line only
         pc::M().Pics().RaiseIrq(0);
         pc::Service();
       }},
      {"section",
       [] {
         pc::Cli();
         raise(SIGTERM);
         pc::Service();
         std::fprintf(stderr, "section done ");
         pc::Sti();
         pc::Service();
       }},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          QuietMachine quiet;
          ExitProc = SayChain;
          c.run();
          std::fprintf(stderr, "still running ");
        },
        ::testing::ExitedWithCode(143), std::string("^").append(c.where).append(" done chain code=143\n$"))
        << c.where;
  }
}

// An exit procedure that does some work with a signal pending, then waits for good.
void WorkThenWait() {
  ExitProc = SayChain;
  raise(SIGINT);
  pc::Service();
  std::fprintf(stderr, "work done ");
  for (int i = 0; i < 1000; ++i) pc::Idle();
  std::fprintf(stderr, "wait not cut short ");
}

TEST(ProgramEndDeathTest, ASignalWhileTheChainRunsCutsShortOnlyItsWait) {
  EXPECT_EXIT(
      {
        QuietMachine quiet;
        ExitProc = WorkThenWait;
        Halt(5);
      },
      ::testing::ExitedWithCode(5), "^work done chain code=5\n$");
}

// Writes 10 bytes, then 1, to a file with a limit of 8 bytes; says what each write gave.
void WritePastTheLimit() {
  char path[] = "/tmp/program_end_test_XXXXXX";
  int fd = mkstemp(path);
  unlink(path);
  rlimit unlimited{};
  getrlimit(RLIMIT_FSIZE, &unlimited);
  const rlimit limit{8, unlimited.rlim_max};
  setrlimit(RLIMIT_FSIZE, &limit);
  ssize_t first = write(fd, "0123456789", 10);
  ssize_t second = write(fd, "x", 1);
  int error = errno;
  setrlimit(RLIMIT_FSIZE, &unlimited);  // the death test's own record of stderr is a file
  std::fprintf(stderr, "%zd %zd %s\n", first, second, error == EFBIG ? "EFBIG" : "?");
  std::exit(0);
}

TEST(ProgramEndDeathTest, AFileSizeLimitIsAWriteErrorNotTheEnd) {
  EXPECT_EXIT(
      {
        QuietMachine quiet;
        WritePastTheLimit();
      },
      ::testing::ExitedWithCode(0), "^8 -1 EFBIG\n$");
}

}  // namespace
}  // namespace dos
