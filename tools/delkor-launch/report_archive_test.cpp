// The archive: each report appended with its header, and a write the disk refuses part-way
// leaves the archive as it was.
#include "tools/delkor-launch/report_archive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether the process waits for a lock, as the kernel lists the locks: a request that waits
// is the line "N: -> FLOCK ADVISORY WRITE PID ...".
bool WaitsForALock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, arrow, kind, advisory, mode;
    long owner = 0;
    fields >> number >> arrow >> kind >> advisory >> mode >> owner;
    if (arrow == "->" && owner == pid) return true;
  }
  return false;
}

class ReportArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/report_archive_test.XXXXXX";
    dir_ = mkdtemp(pattern);
    archive_ = dir_ + "/reports.txt";
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

  std::string dir_;
  std::string archive_;
};

TEST_F(ReportArchiveTest, ReportsFollowOneAnotherEachBehindItsHeader) {
  std::string error;
  ASSERT_TRUE(ArchiveReport(archive_, "=== one ===\r\n", "first\r\n", error)) << error;
  ASSERT_TRUE(ArchiveReport(archive_, "=== two ===\r\n", "second, no line end", error)) << error;
  EXPECT_EQ(Contents(archive_), "=== one ===\r\nfirst\r\n=== two ===\r\nsecond, no line end\r\n");
}

// Two nodes whose calls end at once: the second report waits until the first node's entry is
// whole, then follows it.
TEST_F(ReportArchiveTest, AReportWaitsForTheEntryAnotherNodeIsWriting) {
  if (!std::ifstream("/proc/locks")) GTEST_SKIP() << "no list of locks to see the wait in";
  const int first = open(archive_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(first, 0);
  ASSERT_EQ(flock(first, LOCK_EX), 0);
  ASSERT_EQ(write(first, "=== one ===\r\n", 13), 13);
  const pid_t pid = fork();
  if (pid == 0) {
    close(first);  // the first node's lock is not this one's
    std::string error;
    _exit(ArchiveReport(archive_, "=== two ===\r\n", "second\r\n", error) ? 0 : 1);
  }
  int status = 0;
  bool ended = false;
  while (!WaitsForALock(pid) && !(ended = waitpid(pid, &status, WNOHANG) == pid)) usleep(1000);
  EXPECT_FALSE(ended) << "the second report did not wait for the lock";
  EXPECT_EQ(Contents(archive_), "=== one ===\r\n");
  ASSERT_EQ(write(first, "first\r\n", 7), 7);
  close(first);  // drops the lock
  if (!ended) {
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Contents(archive_), "=== one ===\r\nfirst\r\n=== two ===\r\nsecond\r\n");
}

TEST_F(ReportArchiveTest, AReportTheDiskTakesOnlyPartOfIsTakenBackWhole) {
  std::string error;
  ASSERT_TRUE(ArchiveReport(archive_, "=== one ===\r\n", "first\r\n", error)) << error;
  const std::string before = Contents(archive_);
  const pid_t pid = fork();
  if (pid == 0) {
    // A file-size limit a little above the archive: the next report runs into it.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{before.size() + 20, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string childError;
    _exit(ArchiveReport(archive_, "=== two ===\r\n", std::string(1000, 'x'), childError) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the append that did not fit was reported as done";
  EXPECT_EQ(Contents(archive_), before);
}

TEST_F(ReportArchiveTest, OnlyAReportTheDoorWroteSinceTheMarkCounts) {
  const std::string report = dir_ + "/APPLY.TXT";
  const ReportMark nothing = MarkReport(report);
  EXPECT_FALSE(NewReport(report, nothing)) << "no file";
  std::ofstream(report, std::ios::binary) << " \r\n \r\n";
  EXPECT_FALSE(NewReport(report, nothing)) << "a file of blanks";
  std::ofstream(report, std::ios::binary) << " \r\n \r\nhANDLE   : x\r\n";
  EXPECT_EQ(NewReport(report, nothing), " \r\n \r\nhANDLE   : x\r\n");
  const ReportMark written = MarkReport(report);
  EXPECT_FALSE(NewReport(report, written)) << "the last caller's report, left as it was";
}

}  // namespace
