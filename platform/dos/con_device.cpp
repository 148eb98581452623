#include "platform/dos/con_device.h"

#include <algorithm>
#include <string>

#include "platform/pc/machine.h"

namespace dos {

namespace {

constexpr uint8_t kBackspace = 0x08, kCr = 0x0D, kLf = 0x0A, kCtrlZ = 0x1A;
constexpr size_t kLineMax = 127;  // what DOS's buffered input takes, CR included

std::string pending;  // the rest of the last line typed

void Echo(uint8_t ch) {
  pc::Regs r;
  r.ax = uint16_t(0x0E00 | ch);
  pc::Intr(0x10, r);
}

uint8_t ReadKeyChar() {
  pc::Regs r;
  r.ax = 0x0000;
  pc::Intr(0x16, r);
  return r.al();
}

// Reads one line with backspace editing; CR LF ends it.
void ReadLine() {
  std::string line;
  while (true) {
    uint8_t ch = ReadKeyChar();
    if (ch == kCr) break;
    if (ch == kCtrlZ && line.empty()) {
      Echo('^');
      Echo('Z');
      line.push_back(char(kCtrlZ));
      break;
    }
    if (ch == kBackspace) {
      if (line.empty()) continue;
      line.pop_back();
      for (uint8_t c : {kBackspace, uint8_t(' '), kBackspace}) Echo(c);
      continue;
    }
    if (ch == 0 || line.size() + 1 >= kLineMax) continue;  // extended keys, full line
    line.push_back(char(ch));
    Echo(ch);
  }
  Echo(kCr);
  Echo(kLf);
  pending = line;
  if (pending.empty() || uint8_t(pending[0]) != kCtrlZ) pending += "\r\n";
}

}  // namespace

void ConWrite(const uint8_t* bytes, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) Echo(bytes[i]);
}

uint16_t ConRead(uint8_t* bytes, uint16_t count) {
  if (pending.empty()) ReadLine();
  if (uint8_t(pending[0]) == kCtrlZ) {
    pending.clear();
    return 0;
  }
  uint16_t n = uint16_t(std::min<size_t>(count, pending.size()));
  std::copy_n(pending.begin(), n, bytes);
  pending.erase(0, n);
  return n;
}

void ConReset() {
  pending.clear();
}

}  // namespace dos
