#include "platform/dos/child_group.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/pc/clock.h"

namespace dos {

namespace {

// How often a hung-up group whose leader has ended is looked at for members left (a group
// has no descriptor to wait on).
constexpr int64_t kMembersLookUs = 20'000;

}  // namespace

void TakeInOrphans(bool take) {
  prctl(PR_SET_CHILD_SUBREAPER, take ? 1 : 0);
}

ChildGroup::ChildGroup(pid_t leader)
    : leader_(leader), pidfd_(int(syscall(SYS_pidfd_open, leader, 0))) {}

ChildGroup::~ChildGroup() {
  if (pidfd_ >= 0) close(pidfd_);
}

void ChildGroup::HangUp() {
  if (hungUp()) return;
  hungUpAt_ = pc::RealUs();
  kill(-leader_, SIGHUP);
  kill(-leader_, SIGCONT);
}

void ChildGroup::HangUpAfter(int64_t us) {
  hangUpDue_ = std::min(hangUpDue_, pc::RealUs() + us);
}

bool ChildGroup::Over() {
  const int64_t now = pc::RealUs();
  if (now >= hangUpDue_) HangUp();
  if (hungUp() && now >= hungUpAt_ + kEndWaitUs) Kill();
  Reap(WNOHANG);
  return reaped_ && (!hungUp() || killed_ || !MembersLeft());
}

void ChildGroup::Kill() {
  kill(-leader_, SIGKILL);
  killed_ = true;
  Reap(0);
  int status;
  while (waitpid(-leader_, &status, 0) > 0 || errno == EINTR) {
  }
}

void ChildGroup::Reap(int options) {
  if (reaped_) return;
  pid_t pid;
  while ((pid = waitpid(leader_, &status_, options)) < 0 && errno == EINTR) {
  }
  reaped_ = pid == leader_ || (pid < 0 && errno == ECHILD);
}

// Members that were taken in and have ended are taken first: a zombie is still a member.
bool ChildGroup::MembersLeft() {
  int status;
  while (waitpid(-leader_, &status, WNOHANG) > 0) {
  }
  return kill(-leader_, 0) == 0 || errno == EPERM;
}

void ChildGroup::AddWait(std::vector<pollfd>& fds, int64_t& timeoutUs) const {
  const int64_t now = pc::RealUs();
  if (!reaped_ && pidfd_ >= 0) fds.push_back({pidfd_, POLLIN, 0});
  int64_t due = hungUp() ? hungUpAt_ + kEndWaitUs : hangUpDue_;
  if (reaped_ || pidfd_ < 0) due = std::min(due, now + kMembersLookUs);
  if (due != INT64_MAX) timeoutUs = std::min(timeoutUs, std::max<int64_t>(due - now, 0));
}

}  // namespace dos
