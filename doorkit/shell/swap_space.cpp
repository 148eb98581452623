#include "doorkit/shell/swap_space.h"

#include <cstring>

#include "doorkit/shell/check_path.h"
#include "doorkit/shell/dos_memory.h"
#include "doorkit/shell/env_table.h"
#include "doorkit/shell/stub_code.h"
#include "platform/dos/errors.h"
#include "platform/dos/files.h"

SwapControl swapControl;

namespace {

constexpr uint16_t kEmsPageParagraphs = 1024;
constexpr uint16_t kXmsKbParagraphs = 64;

bool IsFile(std::string_view name) {
  uint16_t attr = 0;
  return dos::GetAttributes(name, attr) == dos::kOk && !(attr & dos::kAttrDirectory);
}

bool EmsPresent() {
  uint16_t seg = pc::SegOf(pc::GetIntVec(0x67));
  char name[8];
  CopyFromMemory(name, seg, 10, sizeof name);
  return std::memcmp(name, "EMMXXXX0", sizeof name) == 0;
}

bool PrepareEms(uint32_t paragraphs) {
  if (!EmsPresent()) return false;
  pc::Regs r;
  r.ax = 0x4000;  // status
  pc::Intr(0x67, r);
  if (r.ah() != 0) return false;
  r.ax = 0x4600;  // version
  pc::Intr(0x67, r);
  if (r.ah() != 0 || r.al() < 0x30) return false;
  r.ax = 0x4100;  // page frame
  pc::Intr(0x67, r);
  if (r.ah() != 0) return false;
  swapControl.pageFrame = r.bx;
  r.ax = 0x4300;  // allocate pages
  r.bx = uint16_t((paragraphs + kEmsPageParagraphs - 1) / kEmsPageParagraphs);
  pc::Intr(0x67, r);
  if (r.ah() != 0) return false;
  swapControl.swapHandle = r.dx;
  return true;
}

bool PrepareXms(uint32_t paragraphs) {
  pc::Regs r;
  r.ax = 0x4300;
  pc::Intr(0x2F, r);
  if (r.al() != 0x80) return false;
  r.ax = 0x4310;
  pc::Intr(0x2F, r);
  swapControl.xmsEntry = pc::Far(r.es, r.bx);
  r = {};
  r.set_ah(0x09);  // allocate an extended block
  r.dx = uint16_t((paragraphs + kXmsKbParagraphs - 1) / kXmsKbParagraphs);
  pc::CallFar(swapControl.xmsEntry, r);
  if (r.ax != 1) return false;
  swapControl.swapHandle = r.dx;
  return true;
}

// 5Ah: DOS makes a new file of a unique name in the directory. The name is built in the PSP's
// transfer area, which is given back as it was.
uint16_t CreateUnique(const PString<81>& directory, uint16_t attr, std::string& name,
                      dos::Handle& handle) {
  uint16_t psp = CurrentPsp();
  uint8_t saved[128];
  CopyFromMemory(saved, psp, 0x80, sizeof saved);
  CopyToMemory(psp, 0x80, directory.data(), uint32_t(directory.size()));
  pc::Poke8(psp, uint16_t(0x80 + directory.size()), 0);
  pc::Regs r;
  r.ax = 0x5A00;
  r.cx = attr;
  r.ds = psp;
  r.dx = 0x80;
  Dos(r);
  name.clear();
  for (uint16_t i = 0x80; i < 0x100 && pc::Peek8(psp, i) != 0; ++i) name += char(pc::Peek8(psp, i));
  CopyToMemory(psp, 0x80, saved, sizeof saved);
  handle = r.ax;
  return r.carry() ? r.ax : dos::kOk;
}

// Whether DOS reports the file of a handle as remote (IOCTL 440Ah, bit 15).
bool OnNetwork(dos::Handle handle) {
  pc::Regs r;
  r.ax = 0x440A;
  r.bx = handle;
  Dos(r);
  return !r.carry() && (r.dx & 0x8000);
}

// Makes the file as long as the image will be, so that a full disk shows before anything moves.
bool Reserve(dos::Handle handle, uint32_t bytes) {
  uint32_t position = 0;
  uint16_t done = 0;
  uint8_t byte = 0;
  return dos::Seek(handle, int32_t(bytes - 1), dos::kSeekStart, position) == dos::kOk &&
         position == bytes - 1 && dos::Write(handle, &byte, 1, done) == dos::kOk && done == 1 &&
         dos::Seek(handle, 0, dos::kSeekStart, position) == dos::kOk;
}

bool PrepareFile(uint16_t method, const PString<81>& swapFileName, uint32_t paragraphs) {
  uint16_t attr = (method & kHiddenSwapFile) ? dos::kAttrHidden : 0;
  std::string name = swapFileName.str();
  dos::Handle handle = 0;
  uint16_t error = (method & kUniqueSwapFile) ? CreateUnique(swapFileName, attr, name, handle)
                                              : dos::Create(name, attr, handle);
  if (error != dos::kOk) return false;
  std::memset(swapControl.swapFileName, 0, sizeof swapControl.swapFileName);
  std::memcpy(swapControl.swapFileName, name.data(),
              std::min(name.size(), sizeof swapControl.swapFileName - 1));
  swapControl.swapHandle = handle;
  bool reserve =
      !(method & kNoFileReserve) && !((method & kNoReserveOnNetwork) && OnNetwork(handle));
  if (reserve && !Reserve(handle, paragraphs * 16)) {
    dos::Close(handle);
    dos::Delete(name);
    return false;
  }
  return true;
}

// The door's blocks besides its main block and a kept environment: counted, and their room
// added to the total; the first becomes the scan start.
uint32_t CountFurtherBlocks(uint16_t psp) {
  uint32_t total = McbSize(swapControl.ownBlock) - kResidentParagraphs;
  for (uint16_t mcb = FirstMcb(swapControl.ownBlock);; mcb = NextMcb(mcb)) {
    bool further =
        mcb != swapControl.ownBlock && mcb != swapControl.keptEnv && McbOwner(mcb) == psp;
    if (further) {
      if (swapControl.furtherBlocks++ == 0) swapControl.scanStart = mcb;
      total += McbSize(mcb) + 2u;
    }
    if (McbType(mcb) != kMcbMiddle) break;
  }
  return total;
}

}  // namespace

bool ChooseSwapDirectory(PString<81>& directory) {
  const PString<81> candidates[] = {GetEnvValue("TMP"), GetEnvValue("TEMP"), ".\\", "\\"};
  for (const PString<81>& candidate : candidates) {
    if (candidate.empty()) continue;
    PathParts parts;
    PathCheckResult result = CheckPath(candidate, 0, parts);
    if (result > 0 && (result & kAttrDirectoryFound) && !(result & kAttrReadOnlyFound)) {
      directory = parts.fullPath;
      return true;
    }
  }
  return false;
}

PString<81> Dos2SwapName(std::string_view directory) {
  PString<81> name = std::string(directory) + "DELKOR.SWP";
  size_t at = name.size() - 1;
  while (IsFile(name)) {
    if (name[at] >= 'Z') --at;
    if (name[at] == '.') --at;
    ++name[at];
  }
  return name;
}

int PrepareSwap(uint16_t method, const PString<81>& swapFileName) {
  uint16_t psp = CurrentPsp();
  swapControl = SwapControl{};
  swapControl.ownBlock = uint16_t(psp - 1);
  swapControl.envBlock = uint16_t(pc::Peek16(psp, 0x2C) - 1);
  swapControl.keptEnv = (method & kKeepEnvironment) ? swapControl.envBlock : 0;
  swapControl.swapHandle = 0xFFFF;
  if (SwapCodeParagraph() <= psp + kResidentParagraphs) {
    swapControl.swapKind = kSwapOverlap;
    return -2;
  }
  uint32_t total = CountFurtherBlocks(psp);
  const uint16_t order[] = {(method & kXmsFirst) ? kSwapToXms : kSwapToEms,
                            (method & kXmsFirst) ? kSwapToEms : kSwapToXms, kSwapToFile};
  for (uint16_t m : order) {
    if (!(method & m)) continue;
    if (m == kSwapToEms && PrepareEms(total)) return swapControl.swapKind = kSwapEms;
    if (m == kSwapToXms && PrepareXms(total)) return swapControl.swapKind = kSwapXms;
    if (m == kSwapToFile && PrepareFile(method, swapFileName, total)) {
      return swapControl.swapKind = kSwapFile;
    }
  }
  swapControl.swapKind = kSwapChain;
  return -1;
}

void ReleaseSwapSpace(SwapControl& control) {
  pc::Regs r;
  switch (control.swapKind) {
    case kSwapEms:
      r.ax = 0x4500;
      r.dx = control.swapHandle;
      pc::Intr(0x67, r);
      break;
    case kSwapXms:
      r.set_ah(0x0A);
      r.dx = control.swapHandle;
      pc::CallFar(control.xmsEntry, r);
      break;
    case kSwapFile:
      if (control.swapHandle != 0xFFFF) dos::Close(control.swapHandle);
      control.swapHandle = 0xFFFF;
      dos::Delete(control.swapFileName);
      break;
    default:
      break;
  }
}
