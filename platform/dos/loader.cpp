#include "platform/dos/loader.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/arena.h"
#include "platform/dos/child_group.h"
#include "platform/dos/child_lines.h"
#include "platform/dos/dos_words.h"
#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/dos/paths.h"
#include "platform/dos/program_end.h"
#include "platform/dos/psp.h"
#include "platform/host/console.h"
#include "platform/host/wire_lines.h"

namespace dos {

namespace {

uint16_t returnCode = 0;
void (*childWatcher)() = nullptr;

std::string AsciizAt(uint16_t seg, uint16_t off, size_t limit) {
  std::string s;
  for (size_t i = 0; i < limit; ++i) {
    char c = char(pc::Peek8(seg, uint16_t(off + i)));
    if (c == 0) break;
    s += c;
  }
  return s;
}

// A host program: executable for us, and an ELF file or a script.
uint16_t HostProgram(std::string_view program, std::string& hostPath) {
  HostPath path;
  if (uint16_t error = ResolvePath(program, Need::kExisting, path)) return error;
  if (path.isDirectory) return kAccessDenied;
  hostPath = path.path;
  int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kAccessDenied;
  char magic[4] = {};
  ssize_t n = read(fd, magic, sizeof magic);
  close(fd);
  bool elf = n == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
  bool script = n >= 2 && magic[0] == '#' && magic[1] == '!';
  if (!(elf || script) || access(hostPath.c_str(), X_OK) != 0) return kBadFormat;
  return kOk;
}

// The text of a command tail (length byte, text, CR).
std::string TailText(pc::FarPtr tail) {
  const uint8_t length = pc::Peek8(pc::SegOf(tail), pc::OffOf(tail));
  std::string text;
  for (uint16_t i = 0; i < length && i < 127; ++i) {
    const char c = char(pc::Peek8(pc::SegOf(tail), uint16_t(pc::OffOf(tail) + 1 + i)));
    if (c == '\r') break;
    text += c;
  }
  return text;
}

// The strings of an environment block and the block's length up to its closing NUL.
std::vector<std::string> EnvironmentStrings(uint16_t seg, size_t& length) {
  std::vector<std::string> strings;
  uint16_t off = 0;
  while (off < 0x8000 && pc::Peek8(seg, off) != 0) {
    std::string s = AsciizAt(seg, off, 0x8000 - off);
    off = uint16_t(off + s.size() + 1);
    strings.push_back(std::move(s));
  }
  length = size_t(off) + 1;
  return strings;
}

// The working directory: the current drive's current directory on the host.
std::string WorkingDirectory() {
  std::string dir;
  GetCurrentDir(0, dir);
  std::string dosDir = std::string(1, char('A' + CurrentDrive())) + ":\\" + dir;
  HostPath path;
  if (ResolvePath(dosDir, Need::kExisting, path) != kOk) return "/";
  return path.path;
}

// The child's blocks: its copy of the environment, then its PSP in the largest free block.
uint16_t MakeChildMemory(uint16_t envSeg, std::string_view hostPath, pc::FarPtr tail,
                         uint16_t& childPsp) {
  size_t envLength = 0;
  std::vector<std::string> strings = EnvironmentStrings(envSeg, envLength);
  std::vector<uint8_t> env = EnvironmentBlock(strings, DosNameOf(std::string(hostPath)));
  uint16_t envBlock = 0, largest = 0;
  if (AllocateMemory(uint16_t((env.size() + 15) / 16), envBlock, largest)) {
    return kInsufficientMemory;
  }
  for (size_t i = 0; i < env.size(); ++i) pc::Poke8(envBlock, uint16_t(i), env[i]);
  AllocateMemory(0xFFFF, childPsp, largest);
  if (largest < kPspParagraphs || AllocateMemory(largest, childPsp, largest)) {
    FreeMemory(envBlock);
    return kInsufficientMemory;
  }
  uint16_t parent = CurrentPsp();
  uint8_t handles[20];
  pc::FarPtr table = pc::Peek32(parent, kPspHandleTable);
  uint16_t count = pc::Peek16(parent, kPspHandleCount);
  for (uint16_t h = 0; h < 20; ++h) {
    handles[h] = h < count && !TargetOf(h).noInherit
                     ? pc::Peek8(pc::SegOf(table), uint16_t(pc::OffOf(table) + h))
                     : kHandleClosed;
  }
  std::string text(pc::Peek8(pc::SegOf(tail), pc::OffOf(tail)), '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = char(pc::Peek8(pc::SegOf(tail), uint16_t(pc::OffOf(tail) + 1 + i)));
  }
  pc::Poke16(uint16_t(envBlock - 1), kMcbOwner, childPsp);
  pc::Poke16(uint16_t(childPsp - 1), kMcbOwner, childPsp);
  BuildPsp(childPsp, uint16_t(childPsp + McbSize(uint16_t(childPsp - 1))), parent, envBlock,
           handles, text);
  return kOk;
}

// Every block the child left, freed as DOS does when a program ends.
void FreeChildMemory(uint16_t childPsp) {
  for (uint16_t mcb = FirstMcb();; mcb = uint16_t(mcb + McbSize(mcb) + 1)) {
    uint8_t type = McbType(mcb);
    if (type != kMcbMiddle && type != kMcbLast) return;
    if (McbOwner(mcb) == childPsp) pc::Poke16(mcb, kMcbOwner, kMcbFree);
    if (type == kMcbLast) return;
  }
}

// The descriptors of the child's standard handles, opened here and closed after the spawn.
struct StandardHandles {
  int fds[3] = {-1, -1, -1};
  std::vector<int> opened;
  int terminal = -1;  // the sysop's terminal, when the child has it
  ~StandardHandles() {
    for (int fd : opened) close(fd);
  }
  int Open(const char* path, int flags) {
    int fd = open(path, flags | O_CLOEXEC);
    if (fd >= 0) opened.push_back(fd);
    return fd;
  }
};

bool SetUpHandles(StandardHandles& std, ChildLines& lines) {
  for (Handle h = 0; h < 3; ++h) {
    HandleTarget t = TargetOf(h);
    int fd = -1;
    if (t.open && !t.noInherit) {
      switch (t.kind) {
        case HandleKind::kFile:
        case HandleKind::kHostStream:
          fd = t.fd;
          break;
        case HandleKind::kComPort:
          fd = lines.ChildEnd(t.port, true);
          break;
        case HandleKind::kConsole:
          if (std::string device; std.terminal < 0 && host::SuspendConsole(device)) {
            std.terminal = std.Open(device.c_str(), O_RDWR | O_NOCTTY);
            if (std.terminal < 0) host::ResumeConsole();
          }
          fd = std.terminal;
          break;
        case HandleKind::kNull:
          break;
      }
    }
    if (fd < 0) fd = std.Open("/dev/null", O_RDWR);
    if (fd < 0) return false;
    std.fds[h] = fd;
  }
  return true;
}

// The wired lines the child reaches by name, whatever its standard handles are: each port's
// end at the descriptors from 3 on, named in the child's environment as "DELKOR_LINES=COM1:3,
// COM2:4" (its command interpreter opens COM1 for a redirection there).
constexpr std::string_view kLinesVariable = "DELKOR_LINES=";
constexpr int kFirstLineFd = 3;

// The child's ends are copies above the places they go to, so that no place overwrites one to
// come; this process closes them once the child holds them.
struct OfferedLines {
  std::vector<int> copies;  // in the order of their places
  std::string variable;
  OfferedLines() = default;
  OfferedLines(OfferedLines&&) = default;
  ~OfferedLines() {
    for (int fd : copies) close(fd);
  }
};

OfferedLines OfferLines(ChildLines& lines) {
  OfferedLines offered;
  for (int port = 1; port <= 4; ++port) {
    if (!host::LineOf(port)) continue;
    int end = lines.ChildEnd(port, false);
    int copy = end < 0 ? -1 : fcntl(end, F_DUPFD_CLOEXEC, kFirstLineFd + 4);
    if (copy < 0) continue;
    int place = kFirstLineFd + int(offered.copies.size());
    if (!offered.copies.empty()) offered.variable += ',';
    offered.variable.append("COM").append(1, char('0' + port)).append(":");
    offered.variable += std::to_string(place);
    offered.copies.push_back(copy);
  }
  if (!offered.copies.empty()) offered.variable.insert(0, kLinesVariable);
  return offered;
}

// A host program gets its tail split into arguments as DOS programs split it. A DOS command
// interpreter splits its tail itself, by rules of its own: quotes kept, and "a>b" in quotes no
// redirection. So the unsplit tail goes along as "DELKOR_TAIL=text" for our command.com, which
// takes it when its arguments are that tail split; every other program ignores the variable.
// This keeps the loader from having to tell our interpreter from the host's other programs.
constexpr std::string_view kTailVariable = "DELKOR_TAIL=";

// The child's environment: the block's strings, the offered lines' variable and the tail's in
// place of any such variables there.
std::vector<std::string> ChildEnvironment(std::vector<std::string> env,
                                          const OfferedLines& offered, const std::string& tail) {
  std::erase_if(env, [](const std::string& s) {
    return s.starts_with(kLinesVariable) || s.starts_with(kTailVariable);
  });
  if (!offered.variable.empty()) env.push_back(offered.variable);
  env.push_back(std::string(kTailVariable) + tail);
  return env;
}

// Waits at the idle point for the child's next step and the bytes to carry.
class ChildWait : public pc::IdleSource {
 public:
  ChildWait(const ChildGroup& group, const ChildLines& lines) : group_(group), lines_(lines) {}
  void PreparePoll(std::vector<pollfd>& fds, int64_t& timeoutUs) override {
    group_.AddWait(fds, timeoutUs);
    lines_.AddFds(fds);
  }
  void Service(std::span<const pollfd>) override {}

 private:
  const ChildGroup& group_;
  const ChildLines& lines_;
};

uint16_t TerminationWord(int status) {
  if (WIFEXITED(status)) return uint16_t(WEXITSTATUS(status) & 0xFF);
  int signo = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  bool interrupted = signo == SIGINT || signo == SIGTERM || signo == SIGHUP || signo == SIGQUIT;
  return uint16_t((interrupted ? kEndCtrlC : kEndCriticalError) << 8);
}

// Gives the terminal's foreground back to our process group.
void ForegroundBack(int terminal) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &old);
  tcsetpgrp(terminal, getpgrp());
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

uint16_t Spawn(const std::string& hostPath, const std::vector<std::string>& args,
               const std::vector<std::string>& env, const std::string& cwd, StandardHandles& std,
               const OfferedLines& offered, pid_t& pid) {
  std::vector<char*> argv, envp;
  std::string argv0 = hostPath;
  argv.push_back(argv0.data());
  std::vector<std::string> a = args, e = env;
  for (std::string& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (std::string& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // On our controlling terminal the foreground is the child's before it runs: one that read
  // the terminal while its group was still in the background would be stopped (SIGTTIN) for
  // good. A terminal of the console socket's is no process's controlling terminal.
  if (std.terminal >= 0 && tcgetpgrp(std.terminal) >= 0)
    posix_spawn_file_actions_addtcsetpgrp_np(&actions, std.terminal);
  for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_adddup2(&actions, std.fds[fd], fd);
  int place = kFirstLineFd;
  for (int copy : offered.copies) posix_spawn_file_actions_adddup2(&actions, copy, place++);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawn_file_actions_addclosefrom_np(&actions, place);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Every signal as the host starts a program with: the door ignores SIGPIPE and handles
  // others, which an ignored disposition would carry over into the child.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  // A group of its own, to be hung up whole.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  int rc = posix_spawn(&pid, hostPath.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc == ENOENT) return kFileNotFound;
  if (rc == ENOEXEC) return kBadFormat;
  if (rc != 0) return rc == ENOMEM || rc == E2BIG ? kInsufficientMemory : kAccessDenied;
  return kOk;
}

// The child that runs, for the program's end should it come first.
struct RunningChild {
  ChildGroup& group;
  ChildLines& lines;
  StandardHandles& std;
  uint16_t parent, psp;
};
RunningChild* running = nullptr;
ExitProcedure exitProcBefore = nullptr;
bool endInChain = false;  // stays in the chain when a procedure installed later holds it

// Carries the child's lines at the idle point until the child is over.
void WaitUntilOver(ChildGroup& group, ChildLines& lines) {
  for (;;) {
    lines.Carry(group);
    if (childWatcher) childWatcher();
    if (group.Over()) return;
    pc::Idle();
  }
}

// The machine as it was before the child: the lines the UARTs' again, the terminal ours.
void GiveBack(StandardHandles& std, ChildLines& lines) {
  lines.Finish();
  if (std.terminal >= 0) {
    ForegroundBack(std.terminal);
    host::ResumeConsole();
  }
}

// The program ends while the child runs: the child is hung up first and has a while to end,
// at the idle point, where a further signal cuts the wait short.
void KillChildAtEnd();
void HangUpChildAtEnd() {
  ExitProc = KillChildAtEnd;
  if (!running) return;
  running->group.HangUp();
  WaitUntilOver(running->group, running->lines);
}

// Then whatever is left of it is killed, and the parent is the current program again.
void KillChildAtEnd() {
  ExitProc = exitProcBefore;
  endInChain = false;
  RunningChild* child = std::exchange(running, nullptr);
  if (!child) return;
  if (!child->group.Over()) child->group.Kill();
  SetCurrentPsp(child->parent);
  FreeChildMemory(child->psp);
  GiveBack(child->std, child->lines);
}

// Runs the child to its end, carrying its lines; the termination word.
uint16_t RunToEnd(pid_t pid, uint16_t parent, uint16_t childPsp, StandardHandles& std,
                  ChildLines& lines) {
  lines.Start();
  ChildGroup group(pid);
  ChildWait wait(group, lines);
  pc::M().AddIdleSource(&wait);
  RunningChild child{group, lines, std, parent, childPsp};
  running = &child;
  if (!endInChain) {
    exitProcBefore = std::exchange(ExitProc, HangUpChildAtEnd);
    endInChain = true;
  }
  WaitUntilOver(group, lines);
  running = nullptr;
  if (ExitProc == HangUpChildAtEnd) {
    ExitProc = exitProcBefore;
    endInChain = false;
  }
  pc::M().RemoveIdleSource(&wait);
  GiveBack(std, lines);
  return TerminationWord(group.status());
}

}  // namespace

uint16_t Execute(std::string_view program, pc::FarPtr parameterBlock) {
  std::string hostPath;
  if (uint16_t error = HostProgram(program, hostPath)) return Report(error);
  uint16_t blockSeg = pc::SegOf(parameterBlock), blockOff = pc::OffOf(parameterBlock);
  uint16_t envSeg = pc::Peek16(blockSeg, uint16_t(blockOff + kExecEnvironment));
  if (envSeg == 0) envSeg = pc::Peek16(CurrentPsp(), kPspEnvironment);
  pc::FarPtr tail = pc::Peek32(blockSeg, uint16_t(blockOff + kExecTail));
  size_t envLength = 0;
  std::vector<std::string> env =
      envSeg ? EnvironmentStrings(envSeg, envLength) : std::vector<std::string>{};
  std::string tailText = TailText(tail);

  uint16_t parent = CurrentPsp();
  uint16_t childPsp = 0;
  if (uint16_t error = MakeChildMemory(envSeg, hostPath, tail, childPsp)) return Report(error);
  ChildLines lines;
  StandardHandles std;
  pid_t pid = -1;
  uint16_t error = SetUpHandles(std, lines) ? kOk : kTooManyOpenFiles;
  TakeInOrphans(true);
  if (error == kOk) {
    OfferedLines offered = OfferLines(lines);
    error = Spawn(hostPath, DosWords(tailText), ChildEnvironment(std::move(env), offered, tailText),
                  WorkingDirectory(), std, offered, pid);
  }
  if (error != kOk) {
    TakeInOrphans(false);
    if (std.terminal >= 0) host::ResumeConsole();
    FreeChildMemory(childPsp);
    return Report(error);
  }
  SetCurrentPsp(childPsp);
  returnCode = RunToEnd(pid, parent, childPsp, std, lines);
  TakeInOrphans(false);
  SetCurrentPsp(parent);
  FreeChildMemory(childPsp);
  return Report(kOk);
}

uint16_t ChildReturnCode() {
  uint16_t code = returnCode;
  returnCode = 0;
  return code;
}

void SetChildWatcher(void (*watcher)()) {
  childWatcher = watcher;
}

}  // namespace dos
