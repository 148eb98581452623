// The launcher's command line, and the defaults the door directory's settings file gives it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/delkor-launch/drop_file.h"
#include "tools/delkor-launch/settings.h"

struct Options {
  std::string setup;  // --setup DIR: make a door directory, launch nothing
  std::optional<DropFormat> format;
  std::string doorDir = ".";
  std::optional<std::string> nodeDir;  // "{node}" in it stands for the node's number
  std::optional<uint32_t> node;
  bool stdio = false;
  bool local = false;
  std::string tcp;
  std::string unixSocket;
  std::string serialDevice;
  std::optional<std::string> charset;
  std::optional<std::string> report;
  std::optional<std::string> archive;
  std::string dropFile;  // as found, whatever the case of its name
  std::vector<std::string> door;
};

// Reads the command line; an empty result is success, anything else the complaint.
std::string ParseOptions(int argc, char** argv, Options& o);

// Takes the settings' values for what the command line left out; the complaint when the door
// to run is still not known, else empty.
std::string ApplySettings(const Settings& settings, Options& o);
