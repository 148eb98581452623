// int 21h as a program calls it: registers in and out, ASCIIZ names in the address space.
#include <cstring>

#include "platform/dos/host_attributes.h"
#include "platform/dos/test_fixture.h"
#include "platform/pc/clock.h"

namespace dos::testing {
namespace {

class Int21Test : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    pc::SetIntVec(0x21, Int21);
  }
  // Puts an ASCIIZ text at 1000:0000 and returns registers pointing DS:DX at it.
  pc::Regs WithName(uint16_t ax, const char* name) {
    std::memcpy(pc::M().Memory() + pc::Linear(0x1000, 0), name, std::strlen(name) + 1);
    pc::Regs r;
    r.ax = ax;
    r.ds = 0x1000;
    r.dx = 0;
    return r;
  }
  pc::Regs Call(pc::Regs r) {
    pc::Intr(0x21, r);
    return r;
  }
};

TEST_F(Int21Test, FileCallsUseTheRegistersAsDosDoes) {
  pc::Regs r = Call(WithName(0x3C00, "OUT.TXT"));
  ASSERT_FALSE(r.carry());
  uint16_t handle = r.ax;
  EXPECT_GE(handle, 5);

  std::memcpy(pc::M().Memory() + pc::Linear(0x2000, 0x10), "hello", 5);
  r = {};
  r.ax = 0x4000, r.bx = handle, r.cx = 5, r.ds = 0x2000, r.dx = 0x10;
  r = Call(r);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 5);

  r = {};
  r.ax = 0x4200, r.bx = handle, r.cx = 0, r.dx = 1;  // to offset 1 from the start
  r = Call(r);
  EXPECT_EQ(r.dx, 0);
  EXPECT_EQ(r.ax, 1);
  r = {};
  r.ax = 0x3F00, r.bx = handle, r.cx = 100, r.ds = 0x2000, r.dx = 0x80;
  r = Call(r);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 4);
  EXPECT_EQ(std::memcmp(pc::M().Memory() + pc::Linear(0x2000, 0x80), "ello", 4), 0);

  r = {};
  r.ax = 0x3E00, r.bx = handle;
  EXPECT_FALSE(Call(r).carry());
  r = Call(r);  // closed already
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, kInvalidHandle);
  r = {};
  r.ax = 0x5900;
  r = Call(r);
  EXPECT_EQ(r.ax, kInvalidHandle);

  r = Call(WithName(0x4300, "out.txt"));
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(r.cx, kAttrArchive);
  r = Call(WithName(0x3D42, "MISSING.TXT"));
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, kFileNotFound);
}

// 4400h and 440Ah: a file with its drive and no device bit, bit 15 only for a file on a
// network drive (none in a test's temporary directory); a closed handle and an unknown
// subfunction refused.
TEST_F(Int21Test, DeviceControlTellsFilesDevicesAndRemoteFiles) {
  pc::Regs r = Call(WithName(0x3C00, "LOCAL.TXT"));
  ASSERT_FALSE(r.carry());
  uint16_t file = r.ax;
  for (uint16_t ax : {uint16_t(0x4400), uint16_t(0x440A)}) {
    r = {};
    r.ax = ax, r.bx = file;
    r = Call(r);
    ASSERT_FALSE(r.carry()) << ax;
    EXPECT_EQ(r.dx, CurrentDrive()) << ax;
  }
  r = {};
  r.ax = 0x4400, r.bx = 3;  // AUX
  EXPECT_EQ(Call(r).dx & 0x8080, 0x0080);
  r.ax = 0x4401, r.bx = file;
  r = Call(r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, kInvalidFunction);
  r = {};
  r.ax = 0x440A, r.bx = 19;
  r = Call(r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, kInvalidHandle);

  struct {
    int64_t type;
    bool remote;
  } cases[] = {
      {0x6969, true},                        // NFS
      {0xFF534D42, true},                    // CIFS
      {int64_t(int32_t(0xFE534D42)), true},  // SMB2, as a signed word gives it
      {0x01021997, true},                    // 9P
      {0xEF53, false},                       // ext4
      {0x01021994, false},                   // tmpfs
      {0x65735546, false},                   // FUSE: local or not, nobody knows
  };
  for (const auto& c : cases) EXPECT_EQ(NetworkFileSystem(c.type), c.remote) << c.type;
}

TEST_F(Int21Test, VersionDrivesDirectoryDateAndTime) {
  pc::Machine clocked(std::make_unique<pc::ManualClock>(0));
  pc::MachineScope scope(clocked);
  host::Wiring wiring;
  wiring.dosMajor = 5;
  wiring.dosMinor = 0;
  wiring.drives = {{'C', root_}};
  char arg0[] = "prog";
  char* argv[] = {arg0, nullptr};
  char* envp[] = {nullptr};
  Install(clocked, 1, argv, envp, wiring);
  int64_t at;
  ASSERT_TRUE(pc::MakeLocalUs(2026, 12, 22, 17, 30, 45, at));
  static_cast<pc::ManualClock&>(clocked.Time()).Set(at + 250'000);

  pc::Regs r;
  r.ax = 0x3000;
  r = Call(r);
  EXPECT_EQ(r.al(), 5);
  EXPECT_EQ(r.ah(), 0);

  r = {};
  r.ax = 0x2A00;
  r = Call(r);
  EXPECT_EQ(r.cx, 2026);
  EXPECT_EQ(r.dh(), 12);
  EXPECT_EQ(r.dl(), 22);
  EXPECT_EQ(r.al(), 2);  // a Tuesday
  r = {};
  r.ax = 0x2C00;
  r = Call(r);
  EXPECT_EQ(r.ch(), 17);
  EXPECT_EQ(r.cl(), 30);
  EXPECT_EQ(r.dh(), 45);
  EXPECT_EQ(r.dl(), 25);

  MakeFile("BBS/X");
  EXPECT_FALSE(Call(WithName(0x3B00, "\\bbs")).carry());
  r = {};
  r.ax = 0x4700, r.dx = 0, r.ds = 0x2000, r.si = 0;
  r = Call(r);
  ASSERT_FALSE(r.carry());
  EXPECT_STREQ(reinterpret_cast<const char*>(pc::M().Memory() + pc::Linear(0x2000, 0)), "BBS");
  r = {};
  r.ax = 0x1900;
  EXPECT_EQ(Call(r).al(), 2);

  r = {};
  r.ax = 0x2524, r.ds = 0x1234, r.dx = 0x5678;
  Call(r);
  r = {};
  r.ax = 0x3524;
  r = Call(r);
  EXPECT_EQ(r.es, 0x1234);
  EXPECT_EQ(r.bx, 0x5678);
}

}  // namespace
}  // namespace dos::testing
