// COMMAND.COM for the door's children: "/C command" runs one command and ends with its exit
// code; with no command it is the sysop's interactive shell, prompting with PROMPT. A command
// is one of the few built in (CD, CLS, ECHO, EXIT, SET, VER) or a host program found on PATH,
// run directly, never through a host shell, with the redirections <, > and >> of its line.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_words.h"
#include "tools/command/prompt.h"
#include "tools/command/redirections.h"

extern char** environ;

namespace {

constexpr const char* kVersion = "command.com (DELKOR 2.67)";

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Words as DOS programs split them, the line's end left out.
std::vector<std::string> Words(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return dos::DosWords(line);
}

// The rest of the line after the first word, as ECHO and SET take it.
std::string RestOf(const std::string& line) {
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  size_t end = line.find_first_of(" \t", start);
  if (end == std::string::npos) return "";
  std::string rest = line.substr(end + 1);
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.pop_back();
  return rest;
}

int Spawn(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
  if (rc == ENOENT && words[0] != Lower(words[0])) {
    // DOS users type names in upper case; host programs are mostly named in lower case.
    std::string lower = Lower(words[0]);
    argv[0] = lower.data();
    rc = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
  }
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    std::printf("Bad command or file name\r\n");
    std::fflush(stdout);
    return 1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Set(const std::string& rest) {
  if (rest.empty()) {
    for (char** e = environ; *e; ++e) std::printf("%s\r\n", *e);
    return;
  }
  size_t eq = rest.find('=');
  if (eq == std::string::npos) return;
  std::string name = Upper(rest.substr(0, eq)), value = rest.substr(eq + 1);
  if (value.empty()) {
    unsetenv(name.c_str());
  } else {
    setenv(name.c_str(), value.c_str(), 1);
  }
}

// Runs one command line, its redirections in place while it runs; false when it was EXIT.
bool Run(std::string line, int& code) {
  std::vector<Redirection> redirections;
  if (!TakeRedirections(line, redirections)) {
    std::printf("Syntax error\r\n");
    std::fflush(stdout);
    code = 1;
    return true;
  }
  std::vector<std::string> words = Words(line);
  if (words.empty()) return true;
  Redirected redirected;
  if (!redirected.Apply(redirections)) {
    code = 1;
    return true;
  }
  std::string name = Upper(words[0]);
  if (name == "EXIT") return false;
  if (name == "ECHO") {
    std::printf("%s\r\n", RestOf(line).c_str());
  } else if (name == "SET") {
    Set(RestOf(line));
  } else if (name == "CD" || name == "CHDIR") {
    char dir[4096];
    if (words.size() < 2) {
      std::printf(
          "%s\r\n",
          DosDirectory(getcwd(dir, sizeof dir) ? dir : "/", std::getenv("DELKOR_DRIVES")).c_str());
    } else if (chdir(words[1].c_str()) != 0) {
      std::printf("Invalid directory\r\n");
    }
  } else if (name == "CLS") {
    std::printf("\x1b[H\x1b[2J");
  } else if (name == "VER") {
    std::printf("\r\n%s\r\n\r\n", kVersion);
  } else {
    std::fflush(stdout);
    code = Spawn(words);
  }
  std::fflush(stdout);
  return true;
}

// The command tail, as DOS gives an interpreter its tail: the one the door's loader passed in
// DELKOR_TAIL when these arguments are that tail split (a variable inherited from further up
// is not), else the arguments joined again, quoted where they hold blanks.
std::string TailOf(int argc, char** argv) {
  const char* passed = std::getenv("DELKOR_TAIL");
  std::string tail = passed ? passed : "";
  unsetenv("DELKOR_TAIL");  // not for what this runs
  if (passed && dos::DosWords(tail) == std::vector<std::string>(argv + 1, argv + argc)) return tail;
  tail.clear();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    std::string word = argv[i];
    tail += word.find_first_of(" \t") == std::string::npos ? word : "\"" + word + "\"";
  }
  return tail;
}

// The command line after the switch /C, as typed; none without it. Switches before /C (from
// COMSPEC, such as /E:512) are the interpreter's own.
std::optional<std::string> CommandOf(std::string_view tail) {
  for (size_t at = 0; at < tail.size();) {
    size_t start = tail.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    bool quoted = false;
    for (at = start; at < tail.size() && (quoted || (tail[at] != ' ' && tail[at] != '\t')); ++at) {
      if (tail[at] == '"') quoted = !quoted;
    }
    if (Upper(std::string(tail.substr(start, at - start))) == "/C") {
      return std::string(tail.substr(at));
    }
  }
  return std::nullopt;
}

void Interactive() {
  // Ctrl-C ends the command that runs, not the shell.
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  std::printf("\r\n%s\r\nType EXIT to return.\r\n", kVersion);
  for (;;) {
    char dir[4096];
    std::string where =
        DosDirectory(getcwd(dir, sizeof dir) ? dir : "/", std::getenv("DELKOR_DRIVES"));
    const char* prompt = std::getenv("PROMPT");
    std::printf("\r\n%s", ExpandPrompt(prompt ? prompt : "", where).c_str());
    std::fflush(stdout);
    char line[1024];
    if (!std::fgets(line, sizeof line, stdin)) break;
    int code = 0;
    if (!Run(line, code)) break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && !std::strcmp(argv[1], "--help")) {
    std::printf(
        "Usage: command.com [SWITCHES] [/C COMMAND...]\n"
        "Runs COMMAND and ends with its exit code; with no command, an interactive\n"
        "shell prompting with PROMPT. Built in: CD, CLS, ECHO, EXIT, SET, VER.\n"
        "Redirections: <NAME, >NAME, >>NAME (files, NUL, CON, AUX, COM1-COM4).\n");
    return 0;
  }
  if (argc == 2 && !std::strcmp(argv[1], "--version")) {
    std::printf("%s\n", kVersion);
    return 0;
  }
  if (std::optional<std::string> line = CommandOf(TailOf(argc, argv))) {
    int code = 0;
    Run(*line, code);
    return code;
  }
  Interactive();
  return 0;
}
