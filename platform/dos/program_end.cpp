#include "platform/dos/program_end.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace dos {

ExitProcedure ExitProc = nullptr;
uint16_t ExitCode = 0;
pc::FarPtr ErrorAddr = 0;

namespace {

bool ending = false;

[[noreturn]] void Finish() {
  pc::PowerOff();
  if (ErrorAddr != 0) {
    std::printf("Runtime error %u at %04X:%04X.\n", unsigned(ExitCode), pc::SegOf(ErrorAddr),
                pc::OffOf(ErrorAddr));
  }
  std::fflush(nullptr);
  std::exit(ExitCode & 0xFF);
}

// Runs what is left of the chain and ends. A Halt inside an exit procedure comes back here on
// top of the procedure that called it, which is never returned to: the chain goes on with
// whatever ExitProc now holds (the procedure may have put back the one it saved).
[[noreturn]] void Terminate() {
  ending = true;
  while (ExitProcedure procedure = ExitProc) {
    ExitProc = nullptr;
    procedure();
  }
  Finish();
}

}  // namespace

bool Ending() {
  return ending;
}

void LeaveExitProcedure() {
  Terminate();
}

void Halt(uint16_t code) {
  ExitCode = code;
  ErrorAddr = 0;
  Terminate();
}

__attribute__((noinline)) void RunError(uint16_t code) {
  RunErrorAt(code, LocationOf(__builtin_return_address(0)));
}

void RunErrorAt(uint16_t code, pc::FarPtr where) {
  ExitCode = code;
  ErrorAddr = where;
  Terminate();
}

pc::FarPtr LocationOf(const void* codeAddress) {
  auto address = reinterpret_cast<uintptr_t>(codeAddress);
  Dl_info info{};
  uintptr_t base = 0;
  if (dladdr(codeAddress, &info) != 0) base = reinterpret_cast<uintptr_t>(info.dli_fbase);
  uintptr_t offset = address - base;
  return pc::Far(uint16_t(offset >> 16), uint16_t(offset));
}

}  // namespace dos
