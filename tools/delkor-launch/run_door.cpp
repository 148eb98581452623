// fork and exec with a pipe that carries an exec failure back; signals passed on meanwhile.
#include "tools/delkor-launch/run_door.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

volatile sig_atomic_t doorPid = 0;

constexpr int kPassedOn[] = {SIGHUP, SIGTERM, SIGINT};

// A signal from the terminal reaches the door by itself, as it is in the launcher's process
// group; one that another process sent the launcher alone is passed on.
void PassOn(int signal, siginfo_t* info, void*) {
  if (doorPid > 0 && info->si_code <= 0) kill(doorPid, signal);
}

void PassSignalsOn() {
  struct sigaction action {};
  action.sa_sigaction = PassOn;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : kPassedOn) sigaction(signal, &action, nullptr);
}

[[noreturn]] void ExecDoor(const DoorRun& run, int reportFd) {
  for (int signal : kPassedOn) ::signal(signal, SIG_DFL);
  int failure = 0;
  if (chdir(run.workingDir.c_str()) != 0) failure = errno;
  for (const auto& [name, value] : run.setEnv) setenv(name.c_str(), value.c_str(), 1);
  for (const std::string& name : run.unsetEnv) unsetenv(name.c_str());
  if (failure == 0) {
    std::vector<char*> argv;
    for (const std::string& arg : run.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    failure = errno;
  }
  [[maybe_unused]] const ssize_t written = write(reportFd, &failure, sizeof failure);
  _exit(127);
}

}  // namespace

int RunDoor(const DoorRun& run, std::string& error) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return -1;
  }
  PassSignalsOn();
  const pid_t pid = fork();
  if (pid == 0) ExecDoor(run, pipeFds[1]);
  close(pipeFds[1]);
  if (pid < 0) {
    error = std::strerror(errno);
    close(pipeFds[0]);
    return -1;
  }
  doorPid = pid;
  int failure = 0;
  ssize_t n;
  do {
    n = read(pipeFds[0], &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  doorPid = 0;
  if (n == sizeof failure) {
    error = run.argv[0] + ": " + std::strerror(failure);
    return -1;
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}
