// The wiring variables: any values are either taken or refused with one line naming the
// variable; nothing is opened, bound or resolved while they are read.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_rig.h"
#include "platform/host/wiring.h"

namespace {

constexpr const char* kNames[] = {
    "DELKOR_COM1",   "DELKOR_COM2",    "DELKOR_COM3",        "DELKOR_COM4",
    "DELKOR_COM5",   "DELKOR_COM6",    "DELKOR_COM7",        "DELKOR_COM8",
    "DELKOR_FOSSIL", "DELKOR_CONSOLE", "DELKOR_SCREEN_DUMP", "DELKOR_CLOCK",
    "DELKOR_DRIVES", "DELKOR_EMS",     "DELKOR_XMS",         "DELKOR_DOSVER"};

}  // namespace

// The input's lines are the values in the order above; a line that begins with NUL leaves
// its variable unset.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> values;
  for (size_t start = 0; start <= text.size() && values.size() < std::size(kNames);) {
    const size_t end = std::min(text.find('\n', start), text.size());
    values.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  const host::GetEnv getenv = [&](const char* name) -> const char* {
    for (size_t i = 0; i < values.size(); ++i) {
      if (std::string_view(name) != kNames[i]) continue;
      return values[i].empty() || values[i][0] == '\0' ? nullptr : values[i].c_str();
    }
    return nullptr;
  };
  host::Wiring wiring;
  std::string error;
  if (host::ParseWiring(getenv, wiring, error)) return 0;
  if (error.empty() || error.find('\n') != std::string::npos || error.find("DELKOR_") != 0)
    fuzz::Fail("a refusal that is not one line naming the variable");
  return 0;
}
