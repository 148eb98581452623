// The extended-memory driver: blocks kept on the host, reached by the driver's move function.
#include <cstring>
#include <vector>

#include "platform/xmem/xmem.h"

namespace xmem {

namespace {

constexpr int kMaxHandles = 32;

// Error codes in BL.
constexpr uint8_t kNotImplemented = 0x80, kAllAllocated = 0xA0, kNoHandles = 0xA1,
                  kBadHandle = 0xA2, kBadSourceHandle = 0xA3, kBadSourceOffset = 0xA4,
                  kBadDestHandle = 0xA5, kBadDestOffset = 0xA6, kBadLength = 0xA7;

struct Xms {
  uint32_t totalKb = 0;
  std::vector<std::vector<uint8_t>> blocks;  // index = handle - 1
  std::vector<bool> open;
  pc::FarPtr previousMultiplex = 0;
} xms;

uint32_t FreeKb() {
  uint32_t used = 0;
  for (size_t i = 0; i < xms.blocks.size(); ++i) {
    if (xms.open[i]) used += uint32_t(xms.blocks[i].size() / 1024);
  }
  return xms.totalKb - used;
}

std::vector<uint8_t>* Block(uint16_t handle) {
  if (handle == 0 || handle > xms.blocks.size() || !xms.open[handle - 1]) return nullptr;
  return &xms.blocks[handle - 1];
}

void Fail(pc::Regs& r, uint8_t error) {
  r.ax = 0;
  r.set_bl(error);
}

void Allocate(pc::Regs& r) {
  if (r.dx > FreeKb()) return Fail(r, kAllAllocated);
  for (size_t i = 0; i < kMaxHandles; ++i) {
    if (i >= xms.blocks.size()) {
      xms.blocks.emplace_back();
      xms.open.push_back(false);
    }
    if (xms.open[i]) continue;
    xms.blocks[i].assign(size_t(r.dx) * 1024, 0);
    xms.open[i] = true;
    r.ax = 1;
    r.dx = uint16_t(i + 1);
    return;
  }
  Fail(r, kNoHandles);
}

void Free(pc::Regs& r) {
  if (!Block(r.dx)) return Fail(r, kBadHandle);
  xms.open[r.dx - 1] = false;
  xms.blocks[r.dx - 1].clear();
  r.ax = 1;
}

// One end of a move: conventional memory at a segment:offset (handle 0) or a block.
bool Locate(uint16_t handle, uint32_t offset, uint32_t length, uint8_t*& at, bool& badHandle) {
  badHandle = false;
  if (handle == 0) {
    uint32_t linear = pc::Linear(pc::SegOf(offset), pc::OffOf(offset));
    if (linear + length > pc::kMemorySize) return false;
    at = pc::M().Memory() + linear;
    return true;
  }
  std::vector<uint8_t>* block = Block(handle);
  if (!block) {
    badHandle = true;
    return false;
  }
  if (uint64_t(offset) + length > block->size()) return false;
  at = block->data() + offset;
  return true;
}

void Move(pc::Regs& r) {
  uint32_t length = pc::Peek32(r.ds, r.si);
  uint16_t sourceHandle = pc::Peek16(r.ds, uint16_t(r.si + 4));
  uint32_t sourceOffset = pc::Peek32(r.ds, uint16_t(r.si + 6));
  uint16_t destHandle = pc::Peek16(r.ds, uint16_t(r.si + 10));
  uint32_t destOffset = pc::Peek32(r.ds, uint16_t(r.si + 12));
  if (length % 2) return Fail(r, kBadLength);
  uint8_t *from = nullptr, *to = nullptr;
  bool badHandle = false;
  if (!Locate(sourceHandle, sourceOffset, length, from, badHandle)) {
    return Fail(r, badHandle ? kBadSourceHandle : kBadSourceOffset);
  }
  if (!Locate(destHandle, destOffset, length, to, badHandle)) {
    return Fail(r, badHandle ? kBadDestHandle : kBadDestOffset);
  }
  std::memmove(to, from, length);
  r.ax = 1;
}

void Driver(pc::Regs& r) {
  switch (r.ah()) {
    case 0x00:  // version 3.0, no high memory area
      r.ax = 0x0300;
      r.bx = 0x0300;
      r.dx = 0;
      return;
    case 0x08: {
      uint32_t free = FreeKb();
      r.ax = uint16_t(free > 0xFFFF ? 0xFFFF : free);
      r.dx = r.ax;
      r.set_bl(0);
      return;
    }
    case 0x09:
      return Allocate(r);
    case 0x0A:
      return Free(r);
    case 0x0B:
      return Move(r);
    default:
      return Fail(r, kNotImplemented);
  }
}

// int 2Fh: 4300h answers that the driver is there, 4310h gives its entry; everything else
// goes on to the handler before.
void Multiplex(pc::Regs& r) {
  if (r.ax == 0x4300) {
    r.set_al(0x80);
  } else if (r.ax == 0x4310) {
    pc::FarPtr entry = pc::EntryOf(Driver);
    r.es = pc::SegOf(entry);
    r.bx = pc::OffOf(entry);
  } else {
    pc::CallFar(xms.previousMultiplex, r);
  }
}

}  // namespace

void InstallXms(int kilobytes) {
  pc::FarPtr previous = pc::GetIntVec(0x2F);
  if (pc::HandlerAt(previous) == Multiplex) previous = xms.previousMultiplex;
  xms = Xms{};
  xms.totalKb = uint32_t(kilobytes);
  xms.previousMultiplex = previous;
  pc::SetIntVec(0x2F, Multiplex);
}

void Install(pc::Machine& machine, const Sizes& sizes) {
  pc::MachineScope scope(machine);
  if (sizes.emsKb >= 0) InstallEms(sizes.emsKb);
  if (sizes.xmsKb >= 0) InstallXms(sizes.xmsKb);
}

}  // namespace xmem
