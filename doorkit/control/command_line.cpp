#include "doorkit/control/command_line.h"

#include <string>

#include "doorkit/control/drop_files.h"
#include "doorkit/io/door_io.h"
#include "platform/boot/diagnostics.h"
#include "platform/dos/command_line.h"
#include "platform/dos/program_end.h"
#include "platform/pc/crt.h"

namespace {

constexpr std::string_view kHomeVariable = "PCEXPRESS=";
constexpr size_t kMaxNodeSwitch = 3;  // "-N5"
constexpr size_t kRuleWidth = 79;
constexpr char kRuleChar = '\xC4';  // CP437 horizontal line
constexpr std::string_view kCredit = "[ DELKOR Version 2.67 door kit ]";

void WriteLine(std::string_view text = {}) {
  pc::crt::WriteText(text);
  pc::crt::WriteText("\r\n");
}

// The switch letter of a parameter, upper-cased; ends with start-up error 1 when the
// parameter is not a switch ("/x" or "-x", at least two characters).
char SwitchLetter(const PString<255>& param) {
  if (param.size() < 2 || (param[0] != '/' && param[0] != '-')) StartupError("", kBadArgument);
  const char letter = param[1];
  return letter >= 'a' && letter <= 'z' ? char(letter - 'a' + 'A') : letter;
}

// -Nx: the digit x alone is the node; no digit there gives node 0.
uint8_t NodeNumberOf(const PString<255>& param) {
  if (param.size() > kMaxNodeSwitch) StartupError("", kBadNode);
  if (param.size() < 3 || param[2] < '0' || param[2] > '9') return 0;
  return uint8_t(param[2] - '0');
}

// The switches that must act before the drop files are read.
void FirstPass() {
  for (int i = doorState.firstSwitchParam; i <= dos::ParamCount(); ++i) {
    const PString<255> param = dos::ParamStr(i);
    switch (SwitchLetter(param)) {
      case '?':
        ShowSwitchHelp();
      case 'D':
        // The local screen is always written into video memory on this machine, so asking
        // for writes through the video BIOS changes nothing that can be seen.
        break;
      case 'N':
        doorState.nodeNumber = NodeNumberOf(param);
        break;
      case 'Q':
        doorState.quietMode = true;
        break;
      default:
        break;
    }
  }
}

// The switches that override the user drop file.
void SecondPass() {
  for (int i = doorState.firstSwitchParam; i <= dos::ParamCount(); ++i) {
    switch (SwitchLetter(dos::ParamStr(i))) {
      case 'A':
        doorState.ansi = false;
        break;
      case 'C':
        doorState.carrierCheck = false;
        break;
      case 'L':
        doorState.localMode = true;
        break;
      case 'T':
        doorState.timeCheck = false;
        break;
      case 'I':
        // Local output always goes through the kit's own ANSI emulation; the switch is
        // remembered for doors that ask.
        doorState.internalAnsi = true;
        break;
      default:
        break;
    }
  }
}

}  // namespace

PString<255> HostHomeVariable() {
  for (const std::string& entry : dos::EnvStrings()) {
    if (entry.starts_with(kHomeVariable)) return entry.substr(kHomeVariable.size());
  }
  return {};
}

PString<79> HostDirFrom(std::string_view home) {
  PString<255> dir(home);
  if (!dir.empty() && dir[dir.size() - 1] != '\\') dir += '\\';
  return dir;
}

void ReadCommandLine() {
  FirstPass();
  doorState.hostDir = HostDirFrom(HostHomeVariable());
  ReadUserFile();
  ReadHostConfig();
  SecondPass();
}

void ShowSwitchHelp() {
  WriteLine();
  WriteLine(" Valid command line switches for all doors written with DELKOR Version 2.67");
  WriteLine();
  WriteLine(" -A  Force no ANSI color switch");
  WriteLine(" -C  Force no carrier checking switch");
  WriteLine(" -D  Force no direct screen writes switch");
  WriteLine(" -L  Force local mode switch");
  WriteLine(" -I  Force internal ansi emulation switch");
  WriteLine(" -N  Node number switch");
  WriteLine(" -T  Time limit override switch");
  WriteLine(" -Q  Local quiet mode switch");
  WriteLine(" -?  This help screen switch");
  WriteLine();
  const size_t lineChars = kRuleWidth - 1 - kCredit.size();
  const size_t left = lineChars / 2;
  WriteLine(" " + std::string(left, kRuleChar) + std::string(kCredit) +
            std::string(lineChars - left, kRuleChar));
  dos::Halt(0);
}

void StartupError(std::string_view text, uint8_t number) {
  std::string error = "ERROR #" + std::to_string(number) + " ";
  if (!text.empty()) error += std::string(text) + "\r\n";
  if (number == kBadArgument) error += "Unknown or incorrect argument on command line.\r\n";
  if (number == kBadNode) error += "Invalid or missing value in -N:x. \"x\" should be 0..9\r\n";
  WriteLine();
  WriteLine("DELKOR 2.67: Abnormal termination.");
  pc::crt::WriteText(error);
  host::SysopNotice("DELKOR 2.67: Abnormal termination. " + error);
  WriteLine();
  WriteLine("Use /? or -? for help with command line switches...");
  WriteLine();
  dos::Halt(number);
}
