#include "apply/apply_config.h"

#include "doorkit/io/door_io.h"
#include "platform/boot/diagnostics.h"
#include "platform/dos/program_end.h"
#include "platform/pc/crt.h"

namespace {

constexpr uint16_t kConfigMissingExit = kFileNotOpenForInput;

}  // namespace

ApplyConfig ReadApplyConfig() {
  ShareTextFile file;
  ShareAssign(file, ".\\MORVANE.CFG", true, false);
  if (TextReset(file) != 0) {
    // Nothing of the kit runs yet: the message goes to the local screen only.
    constexpr std::string_view kText = "\\MORVANE.CFG not found";
    pc::crt::WriteText(kText);
    host::SysopNotice(kText);
    dos::Halt(kConfigMissingExit);
  }
  ApplyConfig config;
  for (int n = 0; n < ApplyConfig::kLines && !TextEof(file); ++n) {
    if (uint16_t error = TextReadLn(file, config.lines[n])) dos::RunError(error);
  }
  TextClose(file);
  return config;
}
