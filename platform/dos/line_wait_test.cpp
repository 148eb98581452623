// Waiting for a caller on a line that has none yet (a listening socket, a new pty): a signal
// that ends the program ends it during the wait, with the signal's exit code.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/dos/program_end.h"
#include "platform/host/wire_lines.h"

namespace dos {
namespace {

// Wires COM1 as `line` on a machine whose program ends on signals, while another thread sends
// `signo` a moment after the wait has begun (or just before: it must end the wait as well).
void WaitForACallerWhoNeverComes(host::LineWiring line, int signo) {
  alarm(10);  // a wait that is not ended fails the test instead of holding it up
  pc::Machine machine;
  pc::MachineScope scope(machine);
  InstallSignals(machine);
  std::thread([signo] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(getpid(), signo);
  }).detach();
  host::Wiring wiring;
  wiring.com[0] = line;
  std::string error;
  host::WireLines(machine, wiring, error);
  std::fprintf(stderr, "the wait ended without the signal\n");
}

TEST(LineWaitDeathTest, ATerminationSignalEndsTheWaitForACaller) {
  host::LineWiring listen;
  listen.kind = host::LineWiring::Kind::kListen;
  listen.host = "127.0.0.1";
  listen.port = 0;
  host::LineWiring pty;
  pty.kind = host::LineWiring::Kind::kPty;
  struct Case {
    const char* what;
    host::LineWiring line;
    int signo;
  } cases[] = {{"listen", listen, SIGTERM}, {"pty", pty, SIGINT}};
  for (const Case& c : cases) {
    // What the caller is told: the port listened on, the pty's name.
    EXPECT_EXIT(WaitForACallerWhoNeverComes(c.line, c.signo),
                ::testing::ExitedWithCode(128 + c.signo), "^DELKOR_COM1: [^\n]*\n$")
        << c.what;
  }
}

}  // namespace
}  // namespace dos
