// delkor-launch: runs a door on the kit for the caller a BBS host describes in its drop file
// (DOOR32.SYS, DOOR.SYS or DORINFO<n>.DEF), in a node directory of its own.
#include <unistd.h>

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
#include "tools/delkor-launch/report_archive.h"
#include "tools/delkor-launch/run_door.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsageLine = "usage: delkor-launch [OPTIONS] DROPFILE -- DOOR [ARGS...]\n";

constexpr const char* kHelp =
    "usage: delkor-launch [OPTIONS] DROPFILE -- DOOR [ARGS...]\n"
    "\n"
    "Runs DOOR, a door on the kit, for the caller that DROPFILE describes: a DOOR32.SYS,\n"
    "a DOOR.SYS (52 lines) or a DORINFO<n>.DEF, told apart by name. The caller's record\n"
    "and the host configuration are written as PCEDOOR.DA0 and EXPRESS.CF0 into a node\n"
    "directory of the call's own, the door's files are linked there by their names, and\n"
    "DOOR runs there with PCEXPRESS naming it, so whatever it writes by a relative name\n"
    "stays with the node. The line: the one --stdio, --tcp or --serial-device names,\n"
    "whatever the drop file says; otherwise DOOR32 comm type 2 is the socket of its line 2\n"
    "(DELKOR_COM1=fd:N,telnet) and a serial call needs --serial-device. A drop file that\n"
    "says local (comm type 0, COM0) is refused unless --local is given: a local call is\n"
    "one at this keyboard, whose terminal becomes the door's console.\n"
    "\n"
    "  --format door32|doorsys|dorinfo   the drop file's form, whatever its name\n"
    "  --door-dir DIR       the door's configuration and display files (default: .)\n"
    "  --node-dir DIR       the node directory (default: DOOR-DIR/nodes/NODE)\n"
    "  --node N             the node, in place of the one the drop file gives\n"
    "  --stdio              the caller is on standard input and output (DELKOR_COM1=stdio)\n"
    "  --tcp HOST:PORT      the caller is reached by connecting to HOST:PORT\n"
    "  --serial-device PATH the caller is on the serial device PATH\n"
    "  --local              a local call at this keyboard, for a drop file that says local\n"
    "  --charset cp437|utf8|auto   the caller's terminal (default cp437), passed on as\n"
    "                       the line option utf8 or auto\n"
    "  --report NAME        the file the door writes its report to (default: the one\n"
    "                       line 6 of DOOR-DIR/MORVANE.CFG names)\n"
    "  --archive FILE       after the door ends, append the report it wrote to FILE,\n"
    "                       with a line giving the date, node and caller\n"
    "  --help, --version\n"
    "\n"
    "Exit status: the door's; 2 a wrong command line or a bad drop file (one line on\n"
    "standard error names the file and the line); 1 the node directory or the door could\n"
    "not be set up or started, or the report could not be archived.\n";

struct Options {
  std::optional<DropFormat> format;
  std::string doorDir = ".";
  std::string nodeDir;
  std::optional<uint32_t> node;
  bool stdio = false;
  bool local = false;
  std::string tcp;
  std::string serialDevice;
  std::string charset = "cp437";
  std::optional<std::string> report;
  std::string archive;
  std::string dropFile;
  std::vector<std::string> door;
};

int Fail(const std::string& message, int code = kExitFailure) {
  std::fprintf(stderr, "delkor-launch: %s\n", message.c_str());
  return code;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "delkor-launch: %s\n%s", message.c_str(), kUsageLine);
  return kExitUsage;
}

bool ParseNode(std::string_view text, uint32_t& node) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos) {
    return false;
  }
  node = uint32_t(std::stoul(std::string(text)));
  return true;
}

// Reads the command line; an empty result is success, anything else the complaint.
std::string ParseOptions(int argc, char** argv, Options& o) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--stdio" || arg == "--local") {
      (arg == "--stdio" ? o.stdio : o.local) = true;
      continue;
    }
    if (!arg.starts_with("--")) {
      if (!o.dropFile.empty()) return "one drop file, then -- and the door";
      o.dropFile = arg;
      continue;
    }
    if (i + 1 == argc) return std::string(arg) + " needs a value";
    const std::string value = argv[++i];
    if (arg == "--format") {
      o.format = FormatByName(value);
      if (!o.format) return "unknown format '" + value + "' (door32, doorsys or dorinfo)";
    } else if (arg == "--door-dir") {
      o.doorDir = value;
    } else if (arg == "--node-dir") {
      o.nodeDir = value;
    } else if (arg == "--node") {
      uint32_t node = 0;
      if (!ParseNode(value, node)) return "--node needs a number, not '" + value + "'";
      o.node = node;
    } else if (arg == "--tcp") {
      o.tcp = value;
    } else if (arg == "--serial-device") {
      o.serialDevice = value;
    } else if (arg == "--charset") {
      if (value != "cp437" && value != "utf8" && value != "auto") {
        return "unknown charset '" + value + "' (cp437, utf8 or auto)";
      }
      o.charset = value;
    } else if (arg == "--report") {
      o.report = value;
    } else if (arg == "--archive") {
      o.archive = value;
    } else {
      return "unknown option '" + std::string(arg) + "'";
    }
  }
  if (o.dropFile.empty()) return "a drop file is needed";
  if (i + 1 >= argc) return "the door to run is needed after --";
  o.door.assign(argv + i + 1, argv + argc);
  if (int(o.stdio) + int(!o.tcp.empty()) + int(!o.serialDevice.empty()) + int(o.local) > 1) {
    return "--stdio, --tcp, --serial-device and --local are different lines; give one";
  }
  if (!o.format) o.format = FormatOfFileName(o.dropFile);
  if (!o.format) {
    return "cannot tell the form of '" + o.dropFile + "' from its name; give --format";
  }
  return "";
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
            "line with --stdio, --tcp HOST:PORT or --serial-device PATH (--local only for a "
            "call at this keyboard)";
    return "";
  }
  if (o.charset != "cp437") line += "," + o.charset;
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
  if (!ParseDropFile(*o.format, o.dropFile, text, call, bad)) {
    error = o.dropFile + ": line " + std::to_string(bad.line) + ": " + bad.message;
    return false;
  }
  if (o.node) call.node = *o.node;
  return true;
}

int Launch(const Options& o) {
  DropCall call;
  std::string error;
  if (!ReadDropFile(o, call, error)) return Fail(error, kExitUsage);
  const std::string line = LineWiring(call, o, error);
  if (!error.empty()) return Fail(error, kExitUsage);

  const std::string nodeDir =
      o.nodeDir.empty() ? o.doorDir + "/nodes/" + std::to_string(call.node) : o.nodeDir;
  const std::string report = o.report ? *o.report : ConfiguredReport(o.doorDir);
  const DoorUser user = UserRecordFor(call, line.empty());
  if (!MakeNodeDirectory(nodeDir, error) || !LinkDoorFiles(o.doorDir, nodeDir, report, error) ||
      !WriteHostFiles(nodeDir, user, HostConfigFor(call), error)) {
    return Fail(error);
  }

  const std::string reportPath = report.starts_with('/') ? report : nodeDir + "/" + report;
  const ReportMark before = MarkReport(reportPath);
  DoorRun run;
  run.argv = o.door;
  run.argv[0] = DoorProgram(o.door[0]);
  run.workingDir = nodeDir;
  run.setEnv.emplace_back("PCEXPRESS", std::filesystem::absolute(nodeDir).string() + "/");
  if (line.empty()) {
    run.unsetEnv.emplace_back("DELKOR_COM1");
  } else {
    run.setEnv.emplace_back("DELKOR_COM1", line);
  }
  const int exitCode = RunDoor(run, error);
  if (exitCode < 0) return Fail("cannot run " + error);

  if (!o.archive.empty() && !report.empty()) {
    const std::optional<std::string> written = NewReport(reportPath, before);
    if (written &&
        !ArchiveReport(o.archive, ArchiveHeader(call.node, user.userName.str()), *written, error)) {
      Fail(error + "; the report stays in " + reportPath);
      return exitCode == 0 ? kExitFailure : exitCode;
    }
  }
  return exitCode;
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
  const std::string complaint = ParseOptions(argc, argv, options);
  if (!complaint.empty()) return UsageError(complaint);
  return Launch(options);
}
