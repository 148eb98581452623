#include "platform/dos/command_line.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/dos/paths.h"

namespace dos {

namespace {

constexpr size_t kMaxTail = 126;  // the PSP holds 127 bytes, the closing CR included
std::string tail;
std::string programName;
std::vector<std::string> environment;

// The parameters as the run-time library finds them: runs of characters above blank.
std::vector<std::string_view> Params() {
  std::vector<std::string_view> params;
  size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && uint8_t(tail[i]) <= ' ') ++i;
    size_t start = i;
    while (i < tail.size() && uint8_t(tail[i]) > ' ') ++i;
    if (i > start) params.push_back(std::string_view(tail).substr(start, i - start));
  }
  return params;
}

std::string ProgramHostPath(const char* argv0) {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, size_t(n));
  if (argv0 && realpath(argv0, buf)) return buf;
  return argv0 ? argv0 : "";
}

}  // namespace

void SetCommandLine(int argc, char** argv) {
  tail.clear();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  if (tail.size() > kMaxTail) tail.resize(kMaxTail);
  programName = DosNameOf(ProgramHostPath(argc > 0 ? argv[0] : nullptr));
}

void SetEnvironment(char** envp) {
  environment.clear();
  for (char** e = envp; e && *e; ++e) environment.emplace_back(*e);
}

void SetDefaultComspec() {
  for (const std::string& entry : environment) {
    if (entry.starts_with("COMSPEC=")) return;
  }
  const std::string program = ProgramHostPath(nullptr);
  const std::string bin = program.substr(0, program.rfind('/') + 1);
  for (const std::string& interpreter : {bin + "../lib/morvane/command.com", bin + "command.com"}) {
    char real[PATH_MAX];
    if (access(interpreter.c_str(), X_OK) == 0 && realpath(interpreter.c_str(), real)) {
      environment.push_back("COMSPEC=" + DosNameOf(real));
      return;
    }
  }
}

const std::string& CommandTail() {
  return tail;
}

int ParamCount() {
  return int(Params().size());
}

PString<255> ParamStr(int index) {
  if (index == 0) return programName;
  auto params = Params();
  if (index < 0 || size_t(index) > params.size()) return {};
  return params[size_t(index) - 1];
}

const std::vector<std::string>& EnvStrings() {
  return environment;
}

int EnvCount() {
  return int(environment.size());
}

PString<255> EnvStr(int index) {
  if (index < 1 || size_t(index) > environment.size()) return {};
  return environment[size_t(index) - 1];
}

}  // namespace dos
