// Expanded and extended memory as a program finds and uses them.
#include "platform/xmem/xmem.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/pc/bios.h"

namespace xmem {
namespace {

class XmemTest : public ::testing::Test {
 protected:
  void SetUp() override { pc::InstallBios(machine_); }
  pc::Regs Ems(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax, r.bx = bx, r.dx = dx;
    pc::Intr(0x67, r);
    return r;
  }
  uint8_t* Frame(int page) {
    return machine_.Memory() + pc::Linear(kPageFrameSeg, 0) + page * kEmsPageSize;
  }

  pc::Machine machine_;
  pc::MachineScope scope_{machine_};
};

TEST_F(XmemTest, ExpandedMemoryIsFoundByItsDeviceNameAndKeepsPagesApart) {
  uint16_t seg = pc::SegOf(pc::GetIntVec(0x67));
  EXPECT_NE(std::memcmp(machine_.Memory() + pc::Linear(seg, 10), "EMMXXXX0", 8), 0);
  InstallEms(256);
  seg = pc::SegOf(pc::GetIntVec(0x67));
  EXPECT_EQ(std::memcmp(machine_.Memory() + pc::Linear(seg, 10), "EMMXXXX0", 8), 0);
  EXPECT_EQ(Ems(0x4000).ah(), 0);
  EXPECT_EQ(Ems(0x4600).al(), 0x40);
  EXPECT_EQ(Ems(0x4100).bx, kPageFrameSeg);

  pc::Regs a = Ems(0x4300, 10);
  ASSERT_EQ(a.ah(), 0);
  EXPECT_EQ(Ems(0x4200).bx, 6);
  // Logical pages 0 and 1 through physical page 0 in turn: each keeps its own bytes.
  ASSERT_EQ(Ems(0x4400, 0, a.dx).ah(), 0);
  std::memset(Frame(0), 0x11, kEmsPageSize);
  ASSERT_EQ(Ems(0x4400, 1, a.dx).ah(), 0);
  std::memset(Frame(0), 0x22, kEmsPageSize);
  ASSERT_EQ(Ems(0x4400, 0, a.dx).ah(), 0);
  EXPECT_EQ(Frame(0)[kEmsPageSize - 1], 0x11);
  ASSERT_EQ(Ems(0x4403, 1, a.dx).ah(), 0);  // physical page 3
  EXPECT_EQ(Frame(3)[0], 0x22);

  struct Case {
    uint16_t ax, bx, dx;
    uint8_t error;
  } cases[] = {
      {0x4300, 20, 0, 0x87},                           // more pages than there are
      {0x4300, 7, 0, 0x88},                            // more than are free
      {0x4300, 0, 0, 0x89},                            // none
      {0x4400, 10, a.dx, 0x8A},                        // beyond the handle's pages
      {0x4404, 0, a.dx, 0x8B},                         // no such physical page
      {0x4400, 0, 77, 0x83},                           // no such handle
      {0x4500, 0, 77, 0x83},    {0x5C00, 0, 0, 0x84},  // a function this manager does not have
  };
  for (const Case& c : cases) EXPECT_EQ(Ems(c.ax, c.bx, c.dx).ah(), c.error) << std::hex << c.ax;
  EXPECT_EQ(Ems(0x4500, 0, a.dx).ah(), 0);
  EXPECT_EQ(Ems(0x4200).bx, 16);
}

TEST_F(XmemTest, ExtendedMemoryMovesBlocksBetweenConventionalAndExtendedMemory) {
  pc::Regs r;
  r.ax = 0x4300;
  pc::Intr(0x2F, r);
  EXPECT_NE(r.al(), 0x80);
  InstallXms(1024);
  r = {};
  r.ax = 0x4300;
  pc::Intr(0x2F, r);
  EXPECT_EQ(r.al(), 0x80);
  r = {};
  r.ax = 0x4310;
  pc::Intr(0x2F, r);
  pc::FarPtr driver = pc::Far(r.es, r.bx);
  auto call = [&](uint16_t ax, uint16_t dx = 0) {
    pc::Regs d;
    d.ax = ax, d.dx = dx, d.ds = 0x2000, d.si = 0;
    pc::CallFar(driver, d);
    return d;
  };
  auto move = [&](uint32_t length, uint16_t sh, uint32_t so, uint16_t dh, uint32_t dof) {
    pc::Poke32(0x2000, 0, length);
    pc::Poke16(0x2000, 4, sh);
    pc::Poke32(0x2000, 6, so);
    pc::Poke16(0x2000, 10, dh);
    pc::Poke32(0x2000, 12, dof);
    return call(0x0B00);
  };
  EXPECT_EQ(call(0x0000).ax, 0x0300);
  pc::Regs a = call(0x0900, 64);
  ASSERT_EQ(a.ax, 1);
  EXPECT_EQ(call(0x0800).dx, 1024 - 64);
  for (uint16_t i = 0; i < 32; ++i) pc::Poke8(0x3000, i, uint8_t(i + 1));
  EXPECT_EQ(move(32, 0, pc::Far(0x3000, 0), a.dx, 1000).ax, 1);
  EXPECT_EQ(move(32, a.dx, 1000, 0, pc::Far(0x4000, 0)).ax, 1);
  EXPECT_EQ(pc::Peek8(0x4000, 31), 32);

  struct Case {
    uint32_t length;
    uint16_t sh;
    uint32_t so;
    uint16_t dh;
    uint32_t dof;
    uint8_t error;
  } cases[] = {
      {31, 0, pc::Far(0x3000, 0), a.dx, 0, 0xA7},               // odd length
      {32, 9, 0, 0, pc::Far(0x3000, 0), 0xA3},                  // no such source
      {32, a.dx, 64 * 1024 - 16, 0, pc::Far(0x3000, 0), 0xA4},  // past its end
      {32, 0, pc::Far(0x3000, 0), 9, 0, 0xA5},
      {32, 0, pc::Far(0x3000, 0), a.dx, 64 * 1024, 0xA6},
  };
  for (const Case& c : cases) {
    pc::Regs d = move(c.length, c.sh, c.so, c.dh, c.dof);
    EXPECT_EQ(d.ax, 0);
    EXPECT_EQ(d.bl(), c.error);
  }
  EXPECT_EQ(call(0x0A00, a.dx).ax, 1);
  pc::Regs again = call(0x0A00, a.dx);
  EXPECT_EQ(again.bl(), 0xA2);
  EXPECT_EQ(call(0x0900, 2000).bl(), 0xA0);
}

}  // namespace
}  // namespace xmem
