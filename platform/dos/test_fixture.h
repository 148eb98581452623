// A fresh temporary host directory for tests, and a DOS on one mapped as drive C.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/pc/machine.h"

namespace dos::testing {

// A fresh temporary host directory for a test, removed with everything in it at the end, and
// the host-side file access a test needs to set up and look at what DOS did there.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "_XXXXXX";
    root_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(root_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return root_; }
  std::string string() const { return root_.string(); }
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return root_ / relative;
  }

  // Makes the directory drive C and its current directory.
  void MapAsDriveC() const { SetDrives({{'C', string()}}, string()); }
  // Installs DOS on a machine as a program starts on it, with this directory as drive C, no
  // parameters and an empty environment.
  void InstallDos(pc::Machine& machine) const {
    host::Wiring wiring;
    wiring.drives = {{'C', string()}};
    static char program[] = "test";
    static char* argv[] = {program, nullptr};
    static char* envp[] = {nullptr};
    Install(machine, 1, argv, envp, wiring);
  }

  // Writes a file (its directories made as needed), replacing what it held.
  void Write(const std::filesystem::path& relative, std::string_view bytes) const {
    std::filesystem::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary)
        .write(bytes.data(), std::streamsize(bytes.size()));
  }
  // A file's bytes; empty when it does not exist.
  std::string Read(const std::filesystem::path& relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path root_;
};

// A disk with room for files of `bytes` bytes at the most while it lives: a write beyond that is
// cut short as on a full disk (a file size limit, its signal ignored, stands in for one).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    previousHandler_ = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t previousHandler_;
};

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::SetIntVec(0x24, DefaultCriticalHandler);
    dir_.MapAsDriveC();
    ResetHandles();
  }
  void TearDown() override { ResetHandles(); }

  std::string Host(const std::string& relative) const { return (dir_ / relative).string(); }
  void MakeFile(const std::string& relative, const std::string& content = "") const {
    dir_.Write(relative, content);
  }
  std::string Content(const std::string& relative) const { return dir_.Read(relative); }
  bool HostExists(const std::string& relative) const {
    struct stat st;
    return lstat(Host(relative).c_str(), &st) == 0;
  }

  pc::Machine machine_;
  pc::MachineScope scope_{machine_};
  TempDir dir_{"dos_test"};
  const std::string root_ = dir_.string();
};

}  // namespace dos::testing
