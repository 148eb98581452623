// delkor-launch: runs a door on the kit for the caller a BBS host describes in its drop file
// (DOOR32.SYS, DOOR.SYS or DORINFO<n>.DEF), in a node directory of its own.
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/delkor-drop/host_file.h"
#include "tools/delkor-launch/drop_file.h"
#include "tools/delkor-launch/node_files.h"
#include "tools/delkor-launch/options.h"
#include "tools/delkor-launch/report_archive.h"
#include "tools/delkor-launch/run_door.h"
#include "tools/delkor-launch/settings.h"
#include "tools/delkor-launch/setup.h"
#include "tools/delkor-launch/texts.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsageLine =
    "usage: delkor-launch [OPTIONS] DROPFILE [-- DOOR [ARGS...]]\n"
    "       delkor-launch --setup DIR\n";

constexpr const char* kHelp =
    "usage: delkor-launch [OPTIONS] DROPFILE [-- DOOR [ARGS...]]\n"
    "       delkor-launch --setup DIR\n"
    "\n"
    "Runs DOOR, a door on the kit, for the caller that DROPFILE describes: a DOOR32.SYS,\n"
    "a DOOR.SYS (52 lines) or a DORINFO<n>.DEF, told apart by name, found whatever the case\n"
    "of its name. The caller's record and the host configuration are written as the kit's\n"
    "PCEDOOR.DA<n> and EXPRESS.CF<n> into a node directory of the call's own, the regular\n"
    "files of the door directory are linked there by their names, and DOOR runs there with\n"
    "the kit's switch -N<n> and PCEXPRESS naming it, so whatever it writes by a relative\n"
    "name stays with the node. n is the host's node, 0 to 9; a higher node runs as the\n"
    "kit's node 0, its node directory, record and archive entry keeping the host's number.\n"
    "A node directory is locked while its door lives: a second launch on it is refused.\n"
    "The line: the one --stdio, --tcp, --unix or --serial-device names, whatever the drop\n"
    "file says; otherwise DOOR32 comm type 2 is the socket of its line 2 (DELKOR_COM1=fd:N,\n"
    "telnet) and a serial call needs --serial-device. A drop file that says local (comm\n"
    "type 0, COM0) is refused unless --local is given: a local call is one at this\n"
    "keyboard, whose terminal becomes the door's console.\n"
    "\n"
    "  --door-dir DIR       the door directory: the door's configuration and display files\n"
    "                       and its settings file delkor-launch.conf (default: .)\n"
    "  --node N             the node, in place of the one the drop file gives; needed for\n"
    "                       a DORINFO, which gives none\n"
    "  --node-dir DIR       the node directory, {node} in it standing for the node's\n"
    "                       number (default: DOOR-DIR/nodes/{node})\n"
    "  --format door32|doorsys|dorinfo   the drop file's form, whatever its name\n"
    "  --stdio              the caller is on standard input and output (DELKOR_COM1=stdio)\n"
    "  --tcp HOST:PORT      the caller is reached by connecting to HOST:PORT\n"
    "  --unix PATH          the caller is reached by connecting to the Unix socket PATH\n"
    "  --serial-device PATH the caller is on the serial device PATH\n"
    "  --local              a local call at this keyboard, for a drop file that says local\n"
    "  --charset cp437|utf8|auto   the caller's terminal (default cp437), passed on as\n"
    "                       the line option utf8 or auto\n"
    "  --report NAME        the file the door writes its report to, in the node directory\n"
    "                       (default: the one line 6 of DOOR-DIR/MORVANE.CFG names)\n"
    "  --archive FILE       after the door ends, append the report it wrote to FILE,\n"
    "                       with a line giving the date, node and caller\n"
    "  --setup DIR          make the door directory DIR from the example the package ships,\n"
    "                       with a delkor-launch.conf naming the door installed beside the\n"
    "                       launcher and the archive reports/applications.txt, and nodes/\n"
    "  --help, --version\n"
    "\n"
    "DOOR-DIR/delkor-launch.conf, when there, gives the defaults of options the command line\n"
    "leaves out: lines \"name = value\" (door, archive, report, charset, node-dir), # comments;\n"
    "door is the door and its arguments, split on blanks, and makes -- DOOR optional.\n"
    "Relative paths in it are taken from the door directory.\n"
    "\n"
    "Exit status: the door's; 2 a wrong command line, settings file or drop file (one line\n"
    "on standard error names the file and the line); 1 the node directory or the door could\n"
    "not be set up or started, the node is in use, or the report could not be archived.\n";

int Fail(const std::string& message, int code = kExitFailure) {
  std::fprintf(stderr, "delkor-launch: %s\n", message.c_str());
  return code;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "delkor-launch: %s\n%s", message.c_str(), kUsageLine);
  return kExitUsage;
}

// The caller's line: the one the command line names, whatever the drop file says, so that a
// call is local only when the sysop asks for it (the console of a local call is the terminal,
// which must never be the caller's). Otherwise the drop file's socket, or its serial line on
// --serial-device. Empty for a local call.
std::string LineWiring(const DropCall& call, const Options& o, std::string& error) {
  std::string line;
  if (o.stdio) {
    line = "stdio";
  } else if (!o.tcp.empty()) {
    line = "tcp:" + o.tcp;
  } else if (!o.unixSocket.empty()) {
    line = "unix:" + o.unixSocket;
  } else if (!o.serialDevice.empty()) {
    line = "tty:" + o.serialDevice;
  } else if (o.local) {
    return "";
  } else if (call.line == CallLine::kSocket) {
    line = "fd:" + std::to_string(call.socket) + ",telnet";
  } else if (call.line == CallLine::kSerial) {
    error = o.dropFile + ": the call is on a serial line; give its device with --serial-device";
    return "";
  } else {
    error = o.dropFile +
            ": the drop file says the call is local, and no line is named: give the caller's "
            "line with --stdio, --tcp HOST:PORT, --unix PATH or --serial-device PATH (--local "
            "only for a call at this keyboard)";
    return "";
  }
  const std::string charset = o.charset.value_or("cp437");
  if (charset != "cp437") line += "," + charset;
  return line;
}

// Line 6 of the door's MORVANE.CFG: the application file the door writes its report to.
std::string ConfiguredReport(const std::string& doorDir) {
  std::vector<uint8_t> data;
  std::string ignored;
  if (!ReadWholeFile(doorDir + "/MORVANE.CFG", data, ignored)) return "";
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  for (int line = 1; line < 6; ++line) {
    const size_t end = text.find('\n');
    if (end == text.npos) return "";
    text.remove_prefix(end + 1);
  }
  text = text.substr(0, text.find('\n'));
  if (text.ends_with('\r')) text.remove_suffix(1);
  return std::string(text);
}

// The report's name below the node directory, DOS's "\" as "/"; none when it leads out of
// it (an absolute path, a drive, ".."), where the doors of other nodes may write it too.
std::optional<std::string> ReportInNode(std::string report) {
  std::replace(report.begin(), report.end(), '\\', '/');
  if (report.starts_with('/') || report.find(':') != std::string::npos) return std::nullopt;
  for (const auto& part : std::filesystem::path(report)) {
    if (part == "..") return std::nullopt;
  }
  return report;
}

std::string NodeDirectory(std::string pattern, uint32_t node) {
  constexpr std::string_view kNode = "{node}";
  for (size_t at = pattern.find(kNode); at != std::string::npos; at = pattern.find(kNode, at)) {
    pattern.replace(at, kNode.size(), std::to_string(node));
  }
  return pattern;
}

// The door's path as the node directory sees it: a relative path is taken from here.
std::string DoorProgram(const std::string& door) {
  if (door.find('/') == std::string::npos) return door;  // found on PATH
  return std::filesystem::absolute(door).string();
}

bool ReadDropFile(const Options& o, DropCall& call, std::string& error) {
  std::vector<uint8_t> data;
  if (!ReadWholeFile(o.dropFile, data, error)) return false;
  DropError bad;
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  if (!ParseDropFile(*o.format, text, call, bad)) {
    error = o.dropFile + ": line " + std::to_string(bad.line) + ": " + bad.message;
    return false;
  }
  if (o.node) call.node = *o.node;
  if (!call.node) {
    error = o.dropFile + ": a DORINFO file does not say the node; give it with --node N";
    return false;
  }
  return true;
}

// Makes the node directory the launch's own: locked, the door's files linked in, the kit's
// drop files for the call written.
bool TakeNodeDirectory(const Options& o, const std::string& nodeDir, uint32_t node,
                       const std::vector<std::string>& notLinked, const DropCall& call,
                       const DoorUser& user, std::string& error) {
  bool busy = false;
  if (!MakeNodeDirectory(nodeDir, error)) return false;
  if (!LockNodeDirectory(nodeDir, busy, error)) {
    if (busy) {
      error = "node " + std::to_string(node) + " is in use: its directory " + nodeDir +
              " belongs to a door that still runs";
    }
    return false;
  }
  std::vector<std::string> notLinkedFiles;
  if (o.archive && !o.archive->empty()) notLinkedFiles.push_back(*o.archive);
  return LinkDoorFiles(o.doorDir, nodeDir, notLinked, notLinkedFiles, error) &&
         WriteHostFiles(nodeDir, KitNode(node), user, HostConfigFor(call), error);
}

int Launch(const Options& o) {
  DropCall call;
  std::string error;
  if (!ReadDropFile(o, call, error)) return Fail(error, kExitUsage);
  const std::string line = LineWiring(call, o, error);
  if (!error.empty()) return Fail(error, kExitUsage);
  const std::string report = o.report ? *o.report : ConfiguredReport(o.doorDir);
  const bool archiving = o.archive && !o.archive->empty() && !report.empty();
  const std::optional<std::string> reportInNode = ReportInNode(report);
  if (archiving && !reportInNode) {
    error = "the report " + Quoted(report) + " is outside the node directory, where another " +
            "node's door may write it: --archive takes a report named relative to it";
    return Fail(error, kExitUsage);
  }
  if (archiving && !ArchiveWritable(*o.archive, error)) return Fail(error);

  const uint32_t node = *call.node;
  const std::string nodeDir = NodeDirectory(o.nodeDir.value_or(o.doorDir + "/nodes/{node}"), node);
  const DoorUser user = UserRecordFor(call, line.empty());
  if (!TakeNodeDirectory(o, nodeDir, node, {std::string(kSettingsFile), report}, call, user,
                         error)) {
    return Fail(error);
  }

  const std::string reportPath = nodeDir + "/" + reportInNode.value_or(report);
  const ReportMark before = MarkReport(reportPath);
  DoorRun run;
  run.argv = o.door;
  run.argv[0] = DoorProgram(o.door[0]);
  run.argv.push_back("-N" + std::to_string(KitNode(node)));
  run.workingDir = nodeDir;
  run.setEnv.emplace_back("PCEXPRESS",
                          (std::filesystem::absolute(nodeDir) / "").lexically_normal());
  if (line.empty()) {
    run.unsetEnv.emplace_back("DELKOR_COM1");
  } else {
    run.setEnv.emplace_back("DELKOR_COM1", line);
  }
  const int exitCode = RunDoor(run, error);
  if (exitCode < 0) return Fail("cannot run " + error);

  if (archiving) {
    const std::optional<std::string> written = NewReport(reportPath, before);
    if (written &&
        !ArchiveReport(*o.archive, ArchiveHeader(node, user.userName.str()), *written, error)) {
      Fail(error + "; the report stays in " + reportPath);
      return exitCode == 0 ? kExitFailure : exitCode;
    }
  }
  return exitCode;
}

int SetUp(const std::string& dir) {
  std::string example, door, made, error;
  if (!ShippedDoor(example, door, error) ||
      !SetUpDoorDirectory(std::filesystem::absolute(dir).lexically_normal(), example, door, made,
                          error)) {
    return Fail(error);
  }
  std::printf("delkor-launch: %sStart the door there: delkor-launch [--stdio] DROPFILE\n",
              made.c_str());
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    if (std::string_view(argv[i]) == "--help") {
      std::fputs(kHelp, stdout);
      return EXIT_SUCCESS;
    }
    if (std::string_view(argv[i]) == "--version") {
      std::printf("delkor-launch %s\n", DELKOR_VERSION);
      return EXIT_SUCCESS;
    }
  }
  // Code page conversion knows the plain forms of letters (L for Ł) in a UTF-8 locale only.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  Options options;
  std::string complaint = ParseOptions(argc, argv, options);
  if (!complaint.empty()) return UsageError(complaint);
  if (!options.setup.empty()) return SetUp(options.setup);
  Settings settings;
  std::string error;
  if (!ReadSettings(options.doorDir, settings, error)) return Fail(error, kExitUsage);
  complaint = ApplySettings(settings, options);
  if (!complaint.empty()) return UsageError(complaint);
  return Launch(options);
}
