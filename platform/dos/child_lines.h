// The serial lines a child program reaches: one socket pair per port, its bytes carried to and
// from the port's wired line while the child runs. A port is a standard handle of the child's,
// or only offered (a descriptor the child may open the device by, as its command interpreter
// does for a redirection).
#pragma once

#include <poll.h>

#include <array>
#include <memory>
#include <vector>

#include "platform/dos/child_group.h"

namespace dos {

class ChildLines {
 public:
  ChildLines();
  ~ChildLines();
  ChildLines(const ChildLines&) = delete;
  ChildLines& operator=(const ChildLines&) = delete;

  // The child's end for COMn (1-4), made on first use; -1 when the port has no line.
  int ChildEnd(int port, bool standardHandle);
  // Closes the child's ends in this process once the child holds them, takes the UARTs off
  // their lines and lets the caller's bytes through as sent.
  void Start();
  // The descriptors to wait on for carrying.
  void AddFds(std::vector<pollfd>& fds) const;
  // Carries what can be carried now. Once a call is over its socket pair is shut (the child
  // reads its end and writes no more) and the child's group is hung up: before the shutting
  // when the line is one of the child's standard handles, otherwise once the child has had a
  // moment to read the line's end and end by itself.
  void Carry(ChildGroup& group);
  // The child has ended: what it wrote last goes to the line; the UARTs get their lines back.
  void Finish();

  // Whether the port's line keeps the caller's keys as sent (its wiring's rawkeys).
  static void SetRawKeys(int port, bool raw);

 private:
  struct Port;
  std::array<std::unique_ptr<Port>, 4> ports_;
};

}  // namespace dos
