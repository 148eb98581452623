// The expanded-memory manager: pages kept on the host, copied into the page frame when mapped
// and back out when the frame page is mapped to another one.
#include <cstring>
#include <vector>

#include "platform/xmem/xmem.h"

namespace xmem {

namespace {

// The manager's device header sits in DOS's area below the memory chain; its int 67h entry
// is in the same segment.
constexpr uint16_t kHeaderSeg = 0x00A0, kEntryOffset = 0x0012;
constexpr int kPhysicalPages = 4;
constexpr int kMaxHandles = 255;
constexpr uint16_t kUnmapped = 0xFFFF;

// Error codes in AH.
constexpr uint8_t kOk = 0x00, kBadHandle = 0x83, kBadFunction = 0x84, kNoHandles = 0x85,
                  kTooFewTotal = 0x87, kTooFewFree = 0x88, kZeroPages = 0x89,
                  kBadLogicalPage = 0x8A, kBadPhysicalPage = 0x8B;

struct EmsHandle {
  bool open = false;
  std::vector<uint8_t> pages;  // its logical pages, one after another
};

struct Mapping {
  int handle = -1;
  uint16_t page = kUnmapped;
};

struct Ems {
  uint16_t totalPages = 0;
  std::vector<EmsHandle> handles;
  Mapping frame[kPhysicalPages];
} ems;

uint8_t* FramePage(int physical) {
  return pc::M().Memory() + pc::Linear(kPageFrameSeg, 0) + physical * kEmsPageSize;
}

uint16_t FreePages() {
  size_t used = 0;
  for (const EmsHandle& h : ems.handles) used += h.pages.size() / kEmsPageSize;
  return uint16_t(ems.totalPages - used);
}

// Puts what the program left in a frame page back into the logical page mapped there.
void WriteBack(int physical) {
  Mapping& m = ems.frame[physical];
  if (m.page == kUnmapped) return;
  std::memcpy(ems.handles[size_t(m.handle)].pages.data() + size_t(m.page) * kEmsPageSize,
              FramePage(physical), kEmsPageSize);
}

void Map(pc::Regs& r) {
  int physical = r.al();
  size_t handle = r.dx;
  if (handle >= ems.handles.size() || !ems.handles[handle].open) return r.set_ah(kBadHandle);
  if (physical >= kPhysicalPages) return r.set_ah(kBadPhysicalPage);
  const EmsHandle& h = ems.handles[handle];
  if (r.bx != kUnmapped && size_t(r.bx) * kEmsPageSize >= h.pages.size()) {
    return r.set_ah(kBadLogicalPage);
  }
  WriteBack(physical);
  ems.frame[physical] = {int(handle), r.bx};
  if (r.bx != kUnmapped) {
    std::memcpy(FramePage(physical), h.pages.data() + size_t(r.bx) * kEmsPageSize, kEmsPageSize);
  }
  r.set_ah(kOk);
}

void Allocate(pc::Regs& r) {
  if (r.bx == 0) return r.set_ah(kZeroPages);
  if (r.bx > ems.totalPages) return r.set_ah(kTooFewTotal);
  if (r.bx > FreePages()) return r.set_ah(kTooFewFree);
  // Handle 0 is the operating system's, as under a real manager.
  for (size_t i = 1; i <= kMaxHandles; ++i) {
    if (i >= ems.handles.size()) ems.handles.resize(i + 1);
    if (ems.handles[i].open) continue;
    ems.handles[i] = {true, std::vector<uint8_t>(size_t(r.bx) * kEmsPageSize)};
    r.dx = uint16_t(i);
    return r.set_ah(kOk);
  }
  r.set_ah(kNoHandles);
}

void Free(pc::Regs& r) {
  size_t handle = r.dx;
  if (handle == 0 || handle >= ems.handles.size() || !ems.handles[handle].open) {
    return r.set_ah(kBadHandle);
  }
  for (Mapping& m : ems.frame) {
    if (m.handle == int(handle)) m = {};
  }
  ems.handles[handle] = {};
  r.set_ah(kOk);
}

void Int67(pc::Regs& r) {
  switch (r.ah()) {
    case 0x40:  // status
      return r.set_ah(kOk);
    case 0x41:  // page frame segment
      r.bx = kPageFrameSeg;
      return r.set_ah(kOk);
    case 0x42:  // unallocated and total pages
      r.bx = FreePages();
      r.dx = ems.totalPages;
      return r.set_ah(kOk);
    case 0x43:
      return Allocate(r);
    case 0x44:
      return Map(r);
    case 0x45:
      return Free(r);
    case 0x46:  // version 4.0
      r.set_al(0x40);
      return r.set_ah(kOk);
    default:
      return r.set_ah(kBadFunction);
  }
}

// A character device header: no next driver, attributes, and the name at offset 10.
void WriteDeviceHeader() {
  pc::Poke32(kHeaderSeg, 0x00, 0xFFFFFFFF);
  pc::Poke16(kHeaderSeg, 0x04, 0xC000);
  static const char kName[] = "EMMXXXX0";
  for (uint16_t i = 0; i < 8; ++i) pc::Poke8(kHeaderSeg, uint16_t(0x0A + i), uint8_t(kName[i]));
}

}  // namespace

void InstallEms(int kilobytes) {
  ems = Ems{};
  ems.totalPages = uint16_t(kilobytes / 16);
  ems.handles.resize(1);
  ems.handles[0].open = true;  // the operating system's handle, no pages
  WriteDeviceHeader();
  pc::FarPtr entry = pc::Far(kHeaderSeg, kEntryOffset);
  pc::PlaceEntry(Int67, entry);
  pc::SetIntVec(0x67, entry);
}

}  // namespace xmem
