#include "platform/host/screen_dump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/cp437.h"
#include "platform/host/terminal_paint.h"
#include "platform/pc/machine.h"

namespace host {

namespace {

std::string& DumpPath() {
  static std::string path;
  return path;
}

void DumpHook() {
  std::string error;
  if (!WriteScreenDump(DumpPath(), error)) {
    std::fprintf(stderr, "delkor: DELKOR_SCREEN_DUMP: %s\n", error.c_str());
  }
}

}  // namespace

std::string ScreenText() {
  ScreenImage screen = CaptureScreen();
  std::string text;
  for (int row = 0; row < screen.rows; ++row) {
    std::string line;
    for (int column = 0; column < ScreenImage::kColumns; ++column) {
      line += Utf8Of(uint8_t(screen.Cell(column, row)));
    }
    line.erase(line.find_last_not_of(' ') + 1);
    text += line;
    text += '\n';
  }
  return text;
}

bool WriteScreenDump(const std::string& path, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::string text = ScreenText();
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = (std::fclose(file) == 0) && ok;
  if (!ok) error = path + ": " + std::strerror(errno);
  return ok;
}

void DumpScreenAtPowerOff(const std::string& path) {
  DumpPath() = path;
  pc::AtPowerOff(DumpHook);
}

}  // namespace host
