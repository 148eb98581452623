// Test rig for door control: the door I/O rig (virtual PC, fake port driver) with DOS on a
// fresh temporary directory as drive C, a command line and environment to start with, and
// the program's end caught as an exception so a test can look at what it left behind.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "doorkit/control/door_control.h"
#include "doorkit/io/door_test_rig.h"
#include "platform/dos/command_line.h"
#include "platform/dos/files.h"
#include "platform/dos/paths.h"
#include "platform/dos/program_end.h"
#include "platform/dos/test_fixture.h"

namespace control_test {

// What a test sees when the program ends: the exit code after every exit procedure ran.
struct ProgramEnded {
  uint16_t code;
};

// The last exit procedure of the chain: instead of ending the process, hands the exit code to
// the test that made the program end.
inline void EndAsException() {
  throw ProgramEnded{dos::ExitCode};
}

class ControlRig : public door_test::DoorRig {
 protected:
  ControlRig() {
    dir_.MapAsDriveC();
    dos::ResetHandles();
    doorUser = DoorUser{};
    hostConfig = HostConfig{};
    timeLimit = 0;
    startHour = startMinute = 0;
    timeWarned = false;
    callEnding = false;
    doorModem = nullptr;
    dos::ExitProc = EndAsException;
    dos::ExitCode = 0;
    dos::ErrorAddr = 0;
    Params({});
    Env({});
  }
  ~ControlRig() override {
    dos::ExitProc = nullptr;
    dos::ErrorAddr = 0;
    dos::FileMode = 2;
    ModemFree(doorModem);
    dos::ResetHandles();
  }

  static void Params(std::vector<std::string> params) {
    std::vector<char*> argv{const_cast<char*>("door")};
    for (std::string& p : params) argv.push_back(p.data());
    dos::SetCommandLine(int(argv.size()), argv.data());
  }
  static void Env(std::vector<std::string> strings) {
    std::vector<char*> envp;
    for (std::string& s : strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    dos::SetEnvironment(envp.data());
  }

  template <class Record>
  void WriteRecord(const std::string& name, const Record& record) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(&record), sizeof record);
  }
  template <class Record>
  Record ReadRecord(const std::string& name) const {
    Record record{};
    std::ifstream(dir_ / name, std::ios::binary)
        .read(reinterpret_cast<char*>(&record), sizeof record);
    return record;
  }

  // Runs `body` until the program ends in it; the exit code, or -1 when it returned.
  template <class Body>
  int EndOf(Body body) {
    try {
      body();
    } catch (const ProgramEnded& end) {
      return end.code;
    }
    return -1;
  }

  dos::testing::TempDir dir_{"control_test"};
};

}  // namespace control_test
