// A DOS on a temporary drive C for the shell's tests, with the shell module started afresh
// and an environment the test chooses.
#pragma once

#include <string>
#include <vector>

#include "doorkit/shell/env_table.h"
#include "doorkit/shell/find_program.h"
#include "platform/dos/command_line.h"
#include "platform/dos/test_fixture.h"

namespace shell::testing {

class ShellTest : public dos::testing::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    SetEnvironment({});
  }
  void TearDown() override {
    SetEnvironment({});
    DosTest::TearDown();
  }

  // The process environment DOS gave the door, and the shell module as it starts.
  void SetEnvironment(const std::vector<std::string>& strings) {
    env_ = strings;
    std::vector<char*> envp;
    for (std::string& s : env_) envp.push_back(s.data());
    envp.push_back(nullptr);
    dos::SetEnvironment(envp.data());
    ResetEnvTable();
    ResetInterpreter();
  }

 private:
  std::vector<std::string> env_;
};

}  // namespace shell::testing
