// The redirections of a command line, as a DOS command interpreter has them: "<NAME" the
// standard input, ">NAME" the standard output (made or emptied), ">>NAME" the standard output
// appended to. NAME is a device wherever it is written (NUL and PRN the null device, CON the
// sysop's console, AUX and COM1-COM4 the caller's lines the door hands over in DELKOR_LINES),
// a DOS path on the drives of DELKOR_DRIVES (default C is "/"), or a host path.
#pragma once

#include <string>
#include <vector>

struct Redirection {
  int handle = 0;  // 0 standard input, 1 standard output
  bool append = false;
  std::string name;
};

// Takes the redirections (outside double quotes) out of the line; false when one names
// nothing.
bool TakeRedirections(std::string& line, std::vector<Redirection>& redirections);

// The interpreter's own standard handles redirected while a command runs, restored after.
class Redirected {
 public:
  Redirected() = default;
  Redirected(const Redirected&) = delete;
  Redirected& operator=(const Redirected&) = delete;
  ~Redirected();
  // Opens each name and puts it on its handle, the last for a handle winning; false, with
  // the DOS message printed, when one does not open.
  bool Apply(const std::vector<Redirection>& redirections);

 private:
  int saved_[2] = {-1, -1};
};
