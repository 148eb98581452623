// delkor-console: attaches the sysop's terminal to the console a door on the kit serves on a
// Unix socket (DELKOR_CONSOLE=socket:PATH), or lists the door consoles in a directory.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/delkor-console/attach.h"
#include "tools/delkor-console/list.h"

namespace {

constexpr int kExitUsage = 2;

constexpr const char* kShortUsage =
    "usage: delkor-console PATH\n"
    "       delkor-console --list DIR\n";

constexpr const char* kHelp =
    "Attaches this terminal to the sysop's console of a door started with\n"
    "DELKOR_CONSOLE=socket:PATH: the door's local screen at once and as it changes, and the\n"
    "keys typed here as the door's local keyboard. Ctrl-] detaches; the call goes on, and\n"
    "the console can be attached again later. One terminal at a time: a second attach is\n"
    "refused while one is attached.\n"
    "\n"
    "  --list DIR   the door consoles in DIR: socket, node, caller, whether a sysop is\n"
    "               attached; a socket a door left behind when it ended is marked so\n"
    "  --help       this text\n"
    "  --version    the version\n"
    "\n"
    "Exit status: 0 detached, or the call ended; 1 the console cannot be attached or the\n"
    "directory read; 2 wrong usage.\n";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "delkor-console: %s\n%s", message.c_str(), kShortUsage);
  return kExitUsage;
}

}  // namespace

// Goes through the arguments from left to right; help, version and errors return at once, while
// listing and attaching wait until all are read. So `--help --bogus` prints the help with status
// 0, and `--bogus --help` ends with status 2.
int main(int argc, char** argv) {
  std::vector<std::string> operands;
  std::string listDir;
  bool list = false, options = true;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (options && arg == "--") {
      // From here on every argument is an operand, so a path may start with a dash: `-- -door`
      // attaches to "-door". A second "--" is an operand too.
      options = false;
    } else if (options && arg == "--help") {
      std::printf("%s\n%s", kShortUsage, kHelp);
      return EXIT_SUCCESS;
    } else if (options && arg == "--version") {
      std::printf("delkor-console %s\n", DELKOR_VERSION);
      return EXIT_SUCCESS;
    } else if (options && arg == "--list") {
      if (i + 1 == argc) return UsageError("--list needs a directory");
      list = true;
      // Takes the next argument whatever it looks like, and the increment keeps it from being read
      // again as an operand. If --list is repeated, the last directory counts.
      listDir = argv[++i];
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option '" + std::string(arg) + "'");
    } else {
      // A lone "-" and an empty argument also end up here, as the option test above wants at least
      // two characters.
      operands.emplace_back(arg);
    }
  }
  if (list) {
    // Checked after the loop, so `PATH --list DIR` is refused just like `--list DIR PATH`.
    if (!operands.empty()) return UsageError("--list takes no socket path");
    return List(listDir);
  }
  if (operands.size() != 1) return UsageError("one socket path is needed");
  return Attach(operands[0]);
}
