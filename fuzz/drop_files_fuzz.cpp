// The host's files as the door finds them: drop files, BBS.DAT and CONFER.CFG of any size
// and content are read, used by the macros and written back without fault; a drop file
// written back is never shortened.
#include <cstdint>
#include <string>

#include "doorkit/control/macros.h"
#include "doorkit/io/door_io.h"
#include "fuzz/fuzz_rig.h"

namespace {

// Every macro there is, so that each field of every record is looked at.
constexpr std::string_view kAllMacros =
    "@USERNAME@@LOCATION@@BOARDNAME@@SYSOP@@BBSLOCATION@@SECLEVELS@@PHONENR@@LASTTIME@"
    "@LASTDATE@@LASTCONF@@MPOSTED@@MRECIVED@@UPS@@DOWNS@@RATIO@@RATIOTYPE@@COMPUTERTYPE@"
    "@TIMEDAY@@TOPUPCPS@@TOPDOWNCPS@@DOWNBDAY@@UPK@@DOWNK@@CONFNAME@@CALLS@@TIMELEFT@@DATE@"
    "@TIME@@NODENR@@TOTALSCALLS@@TODAYCALLS@@BAUD@";

uint16_t Word(fuzz::Input& input) {
  const uint8_t low = input.Byte();
  return uint16_t(low | input.Byte() << 8);
}

}  // namespace

// Byte 0: the node (0-9) and whether the host directory is given with its own path; then
// four sizes (16-bit) and the contents of PCEDOOR.DA<node>, EXPRESS.CF<node>, CONFER.CFG
// and BBS.DAT in that order (as far as the input reaches). A size of FFFFh leaves the file
// out.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  fuzz::Rig rig;
  rig.EmptyDriveC();
  const uint8_t head = input.Byte();
  doorState.nodeNumber = head % 10;
  if (head & 0x80) doorState.hostDir = "C:\\";
  const std::string node = std::to_string(doorState.nodeNumber);
  const std::string names[] = {"PCEDOOR.DA" + node, "EXPRESS.CF" + node, "CONFER.CFG", "BBS.DAT"};
  uint16_t sizes[4];
  for (uint16_t& s : sizes) s = Word(input);
  std::string_view contents[4];
  for (int i = 0; i < 4; ++i) {
    if (sizes[i] == 0xFFFF) continue;
    contents[i] = input.Take(sizes[i]);
    fuzz::WriteHostFile(names[i], contents[i]);
  }

  const bool wroteBack = rig.Run([&] {
    ReadUserFile();
    ReadHostConfig();
    LookupConference(doorUser.conference);
    PString<255> text = kAllMacros;
    ExpandMacros(text);
    DoorPrint(kAllMacros);
    WriteBackDropFiles();
  });
  if (!wroteBack) fuzz::Fail("the door ended while reading its drop files");
  // A drop file read is written back as the record now stands, every byte after the record
  // as it was; one that was not read stays as it was.
  const std::string_view records[2] = {
      {reinterpret_cast<const char*>(&doorUser), doorState.userFileLoaded ? sizeof doorUser : 0},
      {reinterpret_cast<const char*>(&hostConfig),
       doorState.hostConfigLoaded ? sizeof hostConfig : 0}};
  for (int i = 0; i < 2; ++i) {
    if (sizes[i] == 0xFFFF) continue;
    std::string expected(contents[i]);
    expected.replace(0, records[i].size(), records[i]);
    if (fuzz::ReadHostFile(names[i]) != expected)
      fuzz::Fail("a drop file written back differs from its record and old tail");
  }
  return 0;
}
