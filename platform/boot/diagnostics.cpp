/*
 * Keeps one process-wide record of where a call's failures may be reported, and turns notices into
 * log lines and, when no console runs, copies on standard error. Boot settles that record in
 * steps: StartDiagnostics before the wiring is parsed, AimDiagnostics once it is known,
 * ConsoleStarted last. Until that last step nothing is copied, so a refusal that Boot prints
 * itself does not appear twice. The first notice is kept as the reason for the end line, which is
 * written only once.
 */
#include "platform/boot/diagnostics.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/program_end.h"
#include "platform/host/cp437.h"
#include "platform/pc/clock.h"
#include "platform/pc/machine.h"

namespace host {

namespace {

struct Diagnostics {
  // Null while DELKOR_LOG is unset, empty or cannot be opened: Log then does nothing, but copies
  // and the reason still work.
  std::FILE* log = nullptr;
  bool stderrIsLine = false;
  bool copies = false;      // notices go to standard error
  bool stderrFree = false;  // standard error is neither the caller's line nor the console's
  int node = -1;            // -1: not known yet
  std::string reason;       // the first notice
  bool ended = false;
} diagnostics;

std::string Utf8(std::string_view cp437) {
  std::string out;
  for (char c : cp437) out += Utf8Of(uint8_t(c));
  return out;
}

// The lines of a screen text, controls and the blanks around each line removed.
std::vector<std::string> LinesOf(std::string_view cp437) {
  std::vector<std::string> lines;
  std::string line;
  auto finish = [&] {
    size_t first = line.find_first_not_of(' '), last = line.find_last_not_of(' ');
    if (first != std::string::npos) lines.push_back(line.substr(first, last - first + 1));
    line.clear();
  };
  for (char c : cp437) {
    if (c == '\r' || c == '\n') {
      // CR and LF each end a line, and finish drops the empty one between them: "\r\n No
      // carrier...\a\r\n" gives the single line "No carrier...".
      finish();
    } else if (uint8_t(c) >= 0x20) {
      line += c;
    }
  }
  // The last line may come without a line end.
  finish();
  return lines;
}

// A logfmt value: quoted when it holds anything but plain characters.
std::string Value(std::string_view text) {
  // An empty text counts as not plain, so it is written as "" and the key keeps a visible value.
  bool plain = !text.empty();
  for (char c : text) plain = plain && c > ' ' && c != '"' && c != '=' && c != '\\';
  if (plain) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string Now() {
  int64_t localUs;
  // A wiring can be refused before there is a machine; the host's clock then gives the time.
  if (pc::HasMachine()) {
    localUs = pc::M().Time().LocalUs();
  } else {
    pc::HostClock clock;
    localUs = clock.LocalUs();
  }
  pc::LocalTime t = pc::Breakdown(localUs);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  return stamp;
}

void Log(const std::string& event, const std::string& rest) {
  if (!diagnostics.log) return;
  std::string line = "time=" + Now();
  if (diagnostics.node >= 0) line += " node=" + std::to_string(diagnostics.node);
  line += " event=" + event + rest + "\n";
  // One write per line, so that nodes sharing the log never mix their lines.
  std::fputs(line.c_str(), diagnostics.log);
  std::fflush(diagnostics.log);
}

std::string Reason(int exitCode) {
  // A notice outranks the exit code, even when the program ends with 0.
  if (!diagnostics.reason.empty()) return diagnostics.reason;
  return exitCode == 0 ? "the program ended" : "exit code " + std::to_string(exitCode);
}

void EndAtPowerOff() {
  // Only the low byte is logged: 0x0163 gives exit=99.
  LogEnd(dos::ExitCode & 0xFF);
}

// Compares device and inode, so duplicated descriptors match although their numbers differ; one
// that is not open matches nothing.
bool SameFile(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Whether standard error writes to the caller: the same file as a line's descriptor.
bool StderrIsALine(const Wiring& wiring) {
  for (const LineWiring& line : wiring.com) {
    if (line.kind == LineWiring::Kind::kStdio &&
        (SameFile(STDERR_FILENO, STDIN_FILENO) || SameFile(STDERR_FILENO, STDOUT_FILENO))) {
      return true;
    }
    if (line.kind == LineWiring::Kind::kFd && SameFile(STDERR_FILENO, line.fd)) return true;
  }
  return false;
}

void ToStderr(const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
}

}  // namespace

void StartDiagnostics() {
  const char* path = std::getenv("DELKOR_LOG");
  if (path && *path) {
    diagnostics.log = std::fopen(path, "ae");
    if (!diagnostics.log) {
      std::fprintf(stderr, "DELKOR_LOG='%s': %s\n", path, std::strerror(errno));
    }
  }
  diagnostics.stderrFree = true;
  pc::AtPowerOff(EndAtPowerOff);
}

void AimDiagnostics(const Wiring& wiring) {
  diagnostics.stderrIsLine = StderrIsALine(wiring);
  diagnostics.stderrFree = !diagnostics.stderrIsLine;
}

void ConsoleStarted(bool on) {
  diagnostics.copies = !on && !diagnostics.stderrIsLine;
  // With a console on, standard error stays usable if it is redirected away from a terminal; on a
  // terminal, warnings would land in the console's screen.
  diagnostics.stderrFree = !diagnostics.stderrIsLine && !(on && isatty(STDERR_FILENO));
}

void SysopNotice(std::string_view textCp437) {
  std::vector<std::string> lines = LinesOf(textCp437);
  // A text of only blanks and controls must not become the reason.
  if (lines.empty()) return;
  std::string all;
  for (const std::string& line : lines) {
    if (diagnostics.copies) ToStderr(Utf8(line));
    if (!all.empty()) all += ' ';
    all += Utf8(line);
  }
  if (diagnostics.reason.empty()) diagnostics.reason = all;
  Log("error", " msg=" + Value(all));
}

void SysopWarning(std::string_view text) {
  if (diagnostics.stderrFree) ToStderr(std::string(text));
}

void LogCallStart(int node, std::string_view userCp437, int comPort) {
  diagnostics.node = node;
  std::string line = "local";
  if (comPort >= 1 && comPort <= 8) {
    std::string name = "DELKOR_COM" + std::to_string(comPort);
    const char* value = std::getenv(name.c_str());
    // A port whose variable is unset is logged as line="", not as local.
    line = value ? value : "";
  }
  Log("start", " user=" + Value(Utf8(userCp437)) + " line=" + Value(line));
}

void LogEnd(int exitCode) {
  // LogEnd may be called directly and again at power off; the first call wins.
  if (diagnostics.ended) return;
  diagnostics.ended = true;
  Log("end", " exit=" + std::to_string(exitCode) + " reason=" + Value(Reason(exitCode)));
}

}  // namespace host
