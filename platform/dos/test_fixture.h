// A DOS on a fresh temporary directory, mapped as drive C, for the tests of this directory.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos/dos.h"
#include "platform/pc/machine.h"

namespace dos::testing {

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dos_test_XXXXXX";
    root_ = mkdtemp(pattern);
    pc::SetIntVec(0x24, DefaultCriticalHandler);
    SetDrives({{'C', root_}}, root_);
    ResetHandles();
  }
  void TearDown() override {
    ResetHandles();
    std::filesystem::remove_all(root_);
  }

  std::string Host(const std::string& relative) const { return root_ + "/" + relative; }
  void MakeFile(const std::string& relative, const std::string& content = "") const {
    std::filesystem::create_directories(std::filesystem::path(Host(relative)).parent_path());
    std::ofstream(Host(relative), std::ios::binary) << content;
  }
  std::string Content(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool HostExists(const std::string& relative) const {
    struct stat st;
    return lstat(Host(relative).c_str(), &st) == 0;
  }

  pc::Machine machine_;
  pc::MachineScope scope_{machine_};
  std::string root_;
};

}  // namespace dos::testing
