#include "platform/host/console_pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace host {

ChildPty::~ChildPty() {
  HangUp();
}

void ChildPty::HangUp() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

bool ChildPty::Open(int rows, int columns) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0) return false;
  const char* name = grantpt(master_) == 0 && unlockpt(master_) == 0 ? ptsname(master_) : nullptr;
  if (!name) {
    close(master_);
    master_ = -1;
    return false;
  }
  device_ = name;
  Resize(rows, columns);
  return true;
}

void ChildPty::Resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

std::string ChildPty::Read() {
  std::string out;
  char bytes[4096];
  ssize_t n;
  while ((n = read(master_, bytes, sizeof bytes)) > 0) out.append(bytes, size_t(n));
  return out;  // EAGAIN: nothing more now; EIO: the child has closed its side
}

void ChildPty::Write(std::string_view keys) {
  while (!keys.empty()) {
    ssize_t n = write(master_, keys.data(), keys.size());
    if (n <= 0) return;
    keys.remove_prefix(size_t(n));
  }
}

}  // namespace host
