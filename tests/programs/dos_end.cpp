// Ends the way the first argument asks, for the end-to-end test of program end:
//   divide    a division by zero in the processor
//   idle      waits at the idle point until a signal ends it ("ready" once waiting)
//   args      prints ParamCount, each ParamStr and the command tail
// Every end but "args" goes through an exit procedure that says so on standard error.
#include <cstdio>
#include <cstring>

#include "platform/boot/boot.h"
#include "platform/dos/dos.h"
#include "platform/pc/machine.h"

namespace {

int argc_;
char** argv_;

void SayChain() {
  std::fprintf(stderr, "chain ran code=%u\n", unsigned(dos::ExitCode));
}

__attribute__((noinline)) int Divide(int dividend, int divisor) {
  asm volatile("cltd\n\tidivl %1" : "+a"(dividend) : "r"(divisor) : "edx", "cc");
  return dividend;
}

void Program() {
  const char* mode = argc_ > 1 ? argv_[1] : "";
  if (std::strcmp(mode, "args") == 0) {
    std::printf("count=%d\n", dos::ParamCount());
    for (int i = 0; i <= dos::ParamCount(); ++i)
      std::printf("%d=%s\n", i, dos::ParamStr(i).str().c_str());
    std::printf("tail=%s\n", dos::CommandTail().c_str());
    return;
  }
  dos::ExitProc = SayChain;
  if (std::strcmp(mode, "divide") == 0) {
    volatile int zero = 0;
    std::printf("quotient %d\n", Divide(1, zero));
  } else if (std::strcmp(mode, "idle") == 0) {
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) pc::Idle();
  }
}

}  // namespace

int main(int argc, char** argv) {
  argc_ = argc;
  argv_ = argv;
  host::Boot(argc, argv, Program);
}
