#include "tools/delkor-launch/options.h"

#include <string_view>

#include "tools/delkor-launch/texts.h"

namespace {

bool ParseNode(std::string_view text, uint32_t& node) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos) {
    return false;
  }
  node = uint32_t(std::stoul(std::string(text)));
  return true;
}

// One option that takes a value; the complaint, or empty when it is good.
std::string TakeValue(std::string_view option, const std::string& value, Options& o) {
  if (option == "--setup") {
    o.setup = value;
  } else if (option == "--format") {
    o.format = FormatByName(value);
    if (!o.format) return "unknown format " + Quoted(value) + " (door32, doorsys or dorinfo)";
  } else if (option == "--door-dir") {
    o.doorDir = value;
  } else if (option == "--node-dir") {
    o.nodeDir = value;
  } else if (option == "--node") {
    uint32_t node = 0;
    if (!ParseNode(value, node)) return "--node needs a number, not " + Quoted(value);
    o.node = node;
  } else if (option == "--tcp") {
    o.tcp = value;
  } else if (option == "--unix") {
    o.unixSocket = value;
  } else if (option == "--serial-device") {
    o.serialDevice = value;
  } else if (option == "--charset") {
    if (!KnownCharset(value)) return "unknown charset " + Quoted(value) + " (cp437, utf8 or auto)";
    o.charset = value;
  } else if (option == "--report") {
    o.report = value;
  } else if (option == "--archive") {
    o.archive = value;
  } else {
    return "unknown option " + Quoted(option);
  }
  return "";
}

}  // namespace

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
    const std::string complaint = TakeValue(arg, argv[++i], o);
    if (!complaint.empty()) return complaint;
  }
  if (!o.setup.empty()) return argc == 3 ? "" : "--setup DIR takes nothing else";
  if (o.dropFile.empty()) return "a drop file is needed";
  if (i < argc) {
    if (i + 1 == argc) return "the door to run is needed after --";
    o.door.assign(argv + i + 1, argv + argc);
  }
  if (int(o.stdio) + int(!o.tcp.empty()) + int(!o.unixSocket.empty()) +
          int(!o.serialDevice.empty()) + int(o.local) >
      1) {
    return "--stdio, --tcp, --unix, --serial-device and --local are different lines; give one";
  }
  o.dropFile = FindDropFile(o.dropFile);
  if (!o.format) o.format = FormatOfFileName(o.dropFile);
  if (!o.format) {
    return "cannot tell the form of '" + o.dropFile + "' from its name; give --format";
  }
  return "";
}

std::string ApplySettings(const Settings& settings, Options& o) {
  if (o.door.empty()) o.door = settings.door;
  if (!o.archive) o.archive = settings.archive;
  if (!o.report) o.report = settings.report;
  if (!o.charset) o.charset = settings.charset;
  if (!o.nodeDir) o.nodeDir = settings.nodeDir;
  if (o.door.empty()) {
    return "the door to run is needed: give it after --, or as 'door' in " +
           SettingsPath(o.doorDir);
  }
  return "";
}
