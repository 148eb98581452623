// Signals that end the program: termination requests from the host and the processor's
// division trap.
#include <fcntl.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/dos/program_end.h"
#include "platform/host/line.h"
#include "platform/host/wire_lines.h"

namespace dos {

namespace {

volatile sig_atomic_t pendingSignal = 0;
int wakePipe[2] = {-1, -1};
void (*hangupHandler)() = nullptr;
bool terminalHungUp[8];  // COM1-COM8's terminal hang-up as last looked at

void OnTerminationSignal(int signo) {
  int saved = errno;
  pendingSignal = signo;
  pc::ArmServiceHooks();
  if (wakePipe[1] >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = write(wakePipe[1], &byte, 1);
  }
  errno = saved;
}

// A write beyond the file-size limit then fails (EFBIG) as on a full disk. A handler rather
// than SIG_IGN, so that child programs start with the default again.
void OnFileSizeLimit(int) {}

// Wakes the idle point when a signal arrived just before it went to sleep.
class SignalWake : public pc::IdleSource {
 public:
  void PreparePoll(std::vector<pollfd>& fds, int64_t&) override {
    fds.push_back({wakePipe[0], POLLIN, 0});
  }
  void Service(std::span<const pollfd> fds) override {
    if (fds.empty() || !(fds[0].revents & POLLIN)) return;
    char buf[64];
    while (read(wakePipe[0], buf, sizeof buf) > 0) {
    }
  }
};

// Where a division trap continues: the run-time error at the faulting instruction.
[[noreturn]] void DivisionTrap(uintptr_t faultAddress) {
  RunErrorAt(200, LocationOf(reinterpret_cast<const void*>(faultAddress)));
}

// The processor's divide error (SIGFPE). The handler does not end the program itself, which
// is no work for a signal handler: it rewrites the interrupted context so that, once the
// handler returns, the thread enters DivisionTrap as if the faulting instruction had called
// it. The new stack pointer lies below the interrupted function's red zone, aligned as at a
// function's entry; the address of the faulting instruction goes in as the argument.
void OnDivisionTrap(int, siginfo_t* info, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  greg_t* regs = uc->uc_mcontext.gregs;
  uintptr_t fault = reinterpret_cast<uintptr_t>(info->si_addr);
  if (fault == 0) fault = uintptr_t(regs[REG_RIP]);
  uintptr_t sp = ((uintptr_t(regs[REG_RSP]) - 128) & ~uintptr_t(15)) - 8;
  regs[REG_RSP] = greg_t(sp);
  regs[REG_RDI] = greg_t(fault);
  regs[REG_RIP] = greg_t(reinterpret_cast<uintptr_t>(&DivisionTrap));
}

// Where a signal can end the program. The exit chain must find the clock ticking and the
// serial rings whole, so the end waits until interrupts are enabled and no hardware
// interrupt's handler is running. Once the chain runs, a further signal cuts short what the
// chain is waiting for, at the idle point; work done between waits (the drop files written
// back) is never cut.
bool CanActNow() {
  pc::Machine& machine = pc::M();
  if (Ending()) return machine.AtIdlePoint();
  return pc::InterruptsEnabled() && !machine.InInterrupt();
}

// A line whose terminal has hung up since the last look is, for a program with a hangup
// handler, the hangup signal (unless another termination signal is already waiting).
void HearTerminalHangUps() {
  for (int n = 1; n <= 8; ++n) {
    const host::Line* line = host::LineOf(n);
    const bool hungUp = line && line->TerminalHungUp();
    if (hungUp && !terminalHungUp[n - 1] && hangupHandler && pendingSignal == 0) {
      pendingSignal = SIGHUP;
    }
    terminalHungUp[n - 1] = hungUp;
  }
}

}  // namespace

void InstallSignals(pc::Machine& machine) {
  static SignalWake wake;
  if (wakePipe[0] >= 0 || pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    machine.AddIdleSource(&wake);
  }
  machine.AddServiceHook(CheckSignals);

  struct sigaction term {};
  term.sa_handler = OnTerminationSignal;
  sigemptyset(&term.sa_mask);
  for (int signo : {SIGHUP, SIGTERM, SIGINT}) sigaction(signo, &term, nullptr);

  struct sigaction limit {};
  limit.sa_handler = OnFileSizeLimit;
  limit.sa_flags = SA_RESTART;
  sigemptyset(&limit.sa_mask);
  sigaction(SIGXFSZ, &limit, nullptr);

  struct sigaction trap {};
  trap.sa_sigaction = OnDivisionTrap;
  trap.sa_flags = SA_SIGINFO;
  sigemptyset(&trap.sa_mask);
  sigaction(SIGFPE, &trap, nullptr);
}

void SetHangupHandler(void (*handler)()) {
  hangupHandler = handler;
}

void CheckSignals() {
  HearTerminalHangUps();
  int signo = pendingSignal;
  if (signo == 0) return;
  if (!CanActNow()) {
    pc::ArmServiceHooks();  // looked at again at the next service point
    return;
  }
  pendingSignal = 0;
  // The end has been decided: its exit code stays, only the wait is cut short.
  if (Ending()) LeaveExitProcedure();
  if (signo == SIGHUP && hangupHandler) {
    hangupHandler();
    return;
  }
  Halt(uint16_t(128 + signo));
}

}  // namespace dos
