// Runs a DOS child the DOS way, for end-to-end tests of the loader:
//   dos_exec [<NAME] [>NAME] PROGRAM [TAIL...]
// opens the redirections through int 21h, puts them on the standard handles, runs PROGRAM
// (a DOS path) with the tail through 4B00h, puts the handles back and ends with the child's
// exit code; "ended XXXX" (the 4Dh word) goes to standard error.
#include <cstdio>
#include <string>

#include "platform/boot/boot.h"
#include "platform/dos/dos.h"
#include "platform/pc/machine.h"

namespace {

int argc_;
char** argv_;

// Puts an ASCIIZ text at seg:0000.
void Store(uint16_t seg, const std::string& text) {
  for (size_t i = 0; i <= text.size(); ++i) pc::Poke8(seg, uint16_t(i), uint8_t(text.c_str()[i]));
}

uint16_t Call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t ds = 0) {
  pc::Regs r;
  r.ax = ax, r.bx = bx, r.cx = cx, r.ds = ds, r.dx = 0;
  pc::Intr(0x21, r);
  if (r.carry()) {
    std::fprintf(stderr, "dos_exec: int 21h AX=%04X: error %u\n", ax, r.ax);
    dos::Halt(1);
  }
  return r.ax;
}

// Opens `name` and puts it on `handle`; the saved duplicate of the handle is returned.
uint16_t Redirect(const std::string& name, uint16_t handle) {
  Store(0x3000, name);
  uint16_t file = Call(handle == 0 ? 0x3D00 : 0x3D02, 0, 0, 0x3000);
  uint16_t saved = Call(0x4500, handle);
  Call(0x4600, file, handle);
  Call(0x3E00, file);
  return saved;
}

void Program() {
  int i = 1;
  uint16_t saved[2] = {0xFFFF, 0xFFFF};
  for (; i < argc_ && (argv_[i][0] == '<' || argv_[i][0] == '>'); ++i) {
    uint16_t handle = argv_[i][0] == '<' ? 0 : 1;
    saved[handle] = Redirect(argv_[i] + 1, handle);
  }
  if (i >= argc_) dos::Halt(2);
  std::string tail;
  for (int j = i + 1; j < argc_; ++j) tail += std::string(" ") + argv_[j];
  Store(0x3000, argv_[i]);
  pc::Poke16(0x3100, 0, 0);  // the parent's environment
  pc::Poke32(0x3100, 2, pc::Far(0x3100, 0x10));
  pc::Poke8(0x3100, 0x10, uint8_t(tail.size()));
  for (size_t k = 0; k < tail.size(); ++k) pc::Poke8(0x3100, uint16_t(0x11 + k), uint8_t(tail[k]));
  pc::Poke8(0x3100, uint16_t(0x11 + tail.size()), '\r');
  pc::Regs r;
  r.ax = 0x4B00, r.ds = 0x3000, r.dx = 0, r.es = 0x3100, r.bx = 0;
  pc::Intr(0x21, r);
  if (r.carry()) {
    std::fprintf(stderr, "dos_exec: not run: error %u\n", r.ax);
    dos::Halt(3);
  }
  for (uint16_t h = 0; h < 2; ++h) {
    if (saved[h] != 0xFFFF) Call(0x4600, saved[h], h);
  }
  uint16_t ended = Call(0x4D00);
  std::fprintf(stderr, "ended %04X\n", ended);
  dos::Halt(uint8_t(ended));
}

}  // namespace

int main(int argc, char** argv) {
  argc_ = argc;
  argv_ = argv;
  host::Boot(argc, argv, Program);
}
