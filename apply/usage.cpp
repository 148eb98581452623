#include "apply/usage.h"

#include <cstdio>
#include <cstring>

#include "apply/door_name.h"

namespace {

constexpr const char* kHelp =
    "Usage: morvane [-A] [-C] [-D] [-L] [-I] [-Nn] [-T] [-Q] [-?]\n"
    "The apply door: a caller fills in the group's application form, the report is\n"
    "written to the file MORVANE.CFG names, for the sysop to read after the call.\n"
    "\n"
    "Switches (the door kit's, as / or -, in any case):\n"
    "  -A   no ANSI colour           -L   local mode\n"
    "  -C   no carrier checking      -I   internal ANSI emulation\n"
    "  -D   no direct screen writes  -Nn  node n (0 to 9): drop files PCEDOOR.DAn, EXPRESS.CFn\n"
    "  -T   no time limit            -Q   local quiet mode\n"
    "  -?   the kit's switch help screen\n"
    "  --help     this text          --version  the door's and the kit's version\n"
    "\n"
    "The drop files are read from the directory PCEXPRESS names (else the current one);\n"
    "both must be there, not marked local, for a remote call. The caller's line and the\n"
    "rest of the machine are wired from DELKOR_* variables, among them:\n"
    "  DELKOR_COM1=fd:N,telnet     the socket the BBS hands over (also listen:[HOST:]PORT,\n"
    "                              tcp:HOST:PORT, stdio, tty:PATH, pty[:LINK]; options\n"
    "                              telnet, pace, utf8, auto, rawkeys)\n"
    "  DELKOR_CONSOLE=tty|socket:PATH|none   the sysop's screen\n"
    "  DELKOR_LOG=PATH             logfmt lines at start, end and on errors\n"
    "\n"
    "Exit status: 0 after the call, 1 when the sysop returns the caller to the BBS or a\n"
    "DELKOR_* value or switch is wrong, 2 for a node switch longer than -Nn, 99 when the\n"
    "carrier is lost, the port's error code when the port cannot be opened, 104 without\n"
    "MORVANE.CFG.\n";

}  // namespace

bool AnswerUsageOption(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kHelp, stdout);
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("morvane %s, on DELKOR 2.67\n", kDoorVersion);
      return true;
    }
  }
  return false;
}
