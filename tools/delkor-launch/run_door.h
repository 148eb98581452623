// Running the door as a child in its node directory, and waiting for it.
#pragma once

#include <string>
#include <vector>

struct DoorRun {
  std::vector<std::string> argv;  // the door and its arguments
  std::string workingDir;
  std::vector<std::pair<std::string, std::string>> setEnv;
  std::vector<std::string> unsetEnv;
};

// Starts the door and waits for it to end; its exit code, 128 + the signal that ended it, or
// -1 with `error` set when it could not be started. SIGHUP, SIGTERM and SIGINT sent to the
// launcher by another process are passed on to the door, so the host's hang-up reaches it.
int RunDoor(const DoorRun& run, std::string& error);
