// A child program's process group, led by the child: how it is waited for and how it is
// ended. A child is ended as a DOS machine losing carrier would see it: the hangup signal to
// the whole group first (and a stopped member continued, so that it sees it), then, when the
// group has not gone within a bounded wait, SIGKILL for whatever is left.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace dos {

// While a child runs the program takes in the orphans of its group (members whose parent
// ended first), so that it sees them end rather than waiting on the host to take them.
void TakeInOrphans(bool take);

class ChildGroup {
 public:
  // The real time a hung-up group has to end by itself before it is killed.
  static constexpr int64_t kEndWaitUs = 2'000'000;

  explicit ChildGroup(pid_t leader);
  ~ChildGroup();
  ChildGroup(const ChildGroup&) = delete;
  ChildGroup& operator=(const ChildGroup&) = delete;

  // Hangs the group up now (once).
  void HangUp();
  // Hangs the group up once `us` of real time have passed, unless it is over by then.
  void HangUpAfter(int64_t us);
  // Whether the child is over, acting on what is due first (the hang-up, the kill): its
  // leader has ended and, once it was hung up, every other member too.
  bool Over();
  // Kills what is left of the group and takes the leader's end; the child is over then,
  // whatever the host does with the members that are not ours to take.
  void Kill();
  // How the leader ended (a wait status).
  int status() const { return status_; }
  bool hungUp() const { return hungUpAt_ >= 0; }

  // What to wait on at the idle point for the next change: the leader's end, the time the
  // next step is due.
  void AddWait(std::vector<pollfd>& fds, int64_t& timeoutUs) const;

 private:
  void Reap(int options);
  bool MembersLeft();

  pid_t leader_;
  int pidfd_;
  bool reaped_ = false;
  bool killed_ = false;
  int status_ = 0;
  int64_t hangUpDue_ = INT64_MAX;
  int64_t hungUpAt_ = -1;
};

}  // namespace dos
