// The terminal a child program gets while the console is served on a socket: a pty whose
// other side the door carries to and from the terminal attached there.
#pragma once

#include <string>
#include <string_view>

namespace host {

class ChildPty {
 public:
  ChildPty() = default;
  ~ChildPty();
  ChildPty(const ChildPty&) = delete;
  ChildPty& operator=(const ChildPty&) = delete;

  // Opens a pty of the terminal's size; false when none can be had.
  bool Open(int rows, int columns);
  // The device the child opens.
  const std::string& Device() const { return device_; }
  // The door's side, to wait on for what the child writes.
  int Fd() const { return master_; }
  void Resize(int rows, int columns);
  // What the child has written since the last call.
  std::string Read();
  // The terminal's keys for the child; what the pty cannot take now is dropped.
  void Write(std::string_view keys);
  // The terminal has gone: the child's side hangs up (its reads see the end of input, its
  // writes fail) and nothing is carried any more.
  void HangUp();

 private:
  int master_ = -1;
  std::string device_;
};

}  // namespace host
