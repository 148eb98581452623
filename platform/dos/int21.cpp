// int 21h: the DOS services as a program calls them through the vector table, registers in and
// out as DOS has them. Every function is one of the C++ calls of this directory.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/dos/arena.h"
#include "platform/dos/dos.h"
#include "platform/dos/fcb.h"
#include "platform/dos/host_attributes.h"
#include "platform/dos/loader.h"
#include "platform/dos/psp.h"
#include "platform/pc/clock.h"

namespace dos {

namespace {

// The disk transfer area; a program starts with the one at offset 80h of its PSP.
pc::FarPtr dta = 0;
constexpr size_t kMaxName = 128;

uint8_t* Byte(uint16_t seg, uint16_t off) {
  return pc::M().Memory() + pc::Linear(seg, off);
}

std::string AsciizAt(uint16_t seg, uint16_t off) {
  std::string s;
  for (size_t i = 0; i < kMaxName; ++i) {
    char c = char(*Byte(seg, uint16_t(off + i)));
    if (c == 0) break;
    s += c;
  }
  return s;
}

void StoreAsciiz(uint16_t seg, uint16_t off, const std::string& s, size_t room) {
  size_t n = std::min(s.size(), room - 1);
  for (size_t i = 0; i < n; ++i) *Byte(seg, uint16_t(off + i)) = uint8_t(s[i]);
  *Byte(seg, uint16_t(off + n)) = 0;
}

void CopyIn(void* to, uint16_t seg, uint16_t off, size_t n) {
  auto* bytes = static_cast<uint8_t*>(to);
  for (size_t i = 0; i < n; ++i) bytes[i] = *Byte(seg, uint16_t(off + i));
}

void CopyOut(uint16_t seg, uint16_t off, const void* from, size_t n) {
  const auto* bytes = static_cast<const uint8_t*>(from);
  for (size_t i = 0; i < n; ++i) *Byte(seg, uint16_t(off + i)) = bytes[i];
}

// Carry clear on success; carry set and the error in AX otherwise.
void Result(pc::Regs& r, uint16_t error) {
  r.set_carry(error != kOk);
  if (error != kOk) r.ax = error;
}

void ReadFile(pc::Regs& r) {
  std::string buffer(r.cx, '\0');
  uint16_t done = 0;
  uint16_t error = Read(r.bx, buffer.data(), r.cx, done);
  if (error == kOk) {
    CopyOut(r.ds, r.dx, buffer.data(), done);
    r.ax = done;
  }
  Result(r, error);
}

void WriteFile(pc::Regs& r) {
  std::string buffer(r.cx, '\0');
  CopyIn(buffer.data(), r.ds, r.dx, r.cx);
  uint16_t done = 0;
  uint16_t error = Write(r.bx, buffer.data(), r.cx, done);
  if (error == kOk) r.ax = done;
  Result(r, error);
}

void SeekFile(pc::Regs& r) {
  uint32_t position = 0;
  int32_t offset = int32_t((uint32_t(r.cx) << 16) | r.dx);
  uint16_t error = Seek(r.bx, offset, r.al(), position);
  if (error == kOk) {
    r.dx = uint16_t(position >> 16);
    r.ax = uint16_t(position);
  }
  Result(r, error);
}

pc::FarPtr Dta() {
  if (dta == 0) dta = pc::Far(CurrentPsp(), kPspTail);
  return dta;
}

void Search(pc::Regs& r, bool first) {
  pc::FarPtr dta = Dta();
  SearchRec rec;
  CopyIn(&rec, pc::SegOf(dta), pc::OffOf(dta), sizeof rec);
  uint16_t error = first ? FindFirst(AsciizAt(r.ds, r.dx), r.cx, rec) : FindNext(rec);
  if (error == kOk) CopyOut(pc::SegOf(dta), pc::OffOf(dta), &rec, sizeof rec);
  Result(r, error);
}

// 59h: error class, suggested action and locus for the last error.
void ExtendedErrorInfo(pc::Regs& r) {
  uint16_t error = ExtendedError();
  uint8_t errorClass = 13, action = 4, locus = 1;  // unknown, abort, unknown
  switch (error) {
    case kFileNotFound:
    case kPathNotFound:
      errorClass = 8, action = 3, locus = 2;
      break;  // not found, ask, disk
    case kAccessDenied:
      errorClass = 3, action = 3, locus = 2;
      break;  // authorisation
    case kSharingViolation:
      errorClass = 10, action = 2, locus = 2;
      break;  // locked, retry
    case kInvalidHandle:
    case kInvalidAccessCode:
    case kInvalidFunction:
      errorClass = 7, action = 4, locus = 1;
      break;  // application
    case kFailOnInt24:
      errorClass = 11, action = 3, locus = 2;
      break;  // media
    default:
      break;
  }
  r.ax = error;
  r.set_bh(errorClass);
  r.set_bl(action);
  r.set_ch(locus);
}

// 29h: a file name at DS:SI parsed into the FCB at ES:DI; DS:SI moves past it.
void ParseName(pc::Regs& r) {
  std::string text;
  for (uint16_t i = 0; i < 128; ++i) {
    char c = char(*Byte(r.ds, uint16_t(r.si + i)));
    text += c;
    if (c == '\r' || c == 0) break;
  }
  uint8_t fcb[12];
  CopyIn(fcb, r.es, r.di, sizeof fcb);
  size_t used = 0;
  r.set_al(ParseFileName(text, r.al(), fcb, used));
  CopyOut(r.es, r.di, fcb, sizeof fcb);
  r.si = uint16_t(r.si + used);
}

// 44h: 00h device information (bit 7 a device, bits 0-5 the drive of a file, bit 15 a file on
// a network drive); 0Ah the same word, whose bit 15 tells whether the handle is remote.
void DeviceControl(pc::Regs& r) {
  constexpr uint16_t kDevice = 0x80, kConsoleInOut = 0x03, kRemote = 0x8000;
  HandleTarget target = TargetOf(r.bx);
  if (!target.open) return Result(r, Report(kInvalidHandle));
  if (r.al() != 0x00 && r.al() != 0x0A) return Result(r, Report(kInvalidFunction));
  if (target.kind == HandleKind::kFile) {
    r.dx = uint16_t(CurrentDrive() | (HostRemote(target.fd) ? kRemote : 0));
  } else {
    r.dx = uint16_t(kDevice | (target.kind == HandleKind::kConsole ? kConsoleInOut : 0));
  }
  Result(r, Report(kOk));
}

// 5Ah: a new file with a name made up in the directory at DS:DX (ending in "\"), the name
// appended there.
void CreateUnique(pc::Regs& r) {
  std::string dir = AsciizAt(r.ds, r.dx);
  static uint32_t serial = 0;
  uint16_t error = kFileExists;
  Handle handle = 0;
  std::string name;
  for (int tries = 0; error == kFileExists && tries < 1000; ++tries) {
    char part[16];
    uint32_t n = (uint32_t(getpid()) * 2654435761u + ++serial) & 0xFFFFFFF;
    std::snprintf(part, sizeof part, "%08X", n);
    name = dir + part;
    error = CreateNew(name, r.cx, handle);
  }
  if (error == kOk) {
    StoreAsciiz(r.ds, r.dx, name, kMaxName);
    r.ax = handle;
  }
  Result(r, error);
}

}  // namespace

void ResetDiskTransferArea() {
  dta = pc::Far(CurrentPsp(), kPspTail);
}

void Int21(pc::Regs& r) {
  uint16_t error = kOk;
  Handle handle = 0;
  switch (r.ah()) {
    case 0x0E:  // select drive
      SetCurrentDrive(r.dl());
      r.set_al(kDriveCount);
      return;
    case 0x19:
      r.set_al(CurrentDrive());
      return;
    case 0x1A:
      dta = pc::Far(r.ds, r.dx);
      return;
    case 0x25:
      pc::SetIntVec(r.al(), pc::Far(r.ds, r.dx));
      return;
    case 0x2A: {
      pc::LocalTime t = pc::Breakdown(pc::M().Time().LocalUs());
      r.cx = uint16_t(t.year);
      r.set_dh(uint8_t(t.month));
      r.set_dl(uint8_t(t.day));
      r.set_al(uint8_t(t.dayOfWeek));
      return;
    }
    case 0x2C: {
      pc::LocalTime t = pc::Breakdown(pc::M().Time().LocalUs());
      r.set_ch(uint8_t(t.hour));
      r.set_cl(uint8_t(t.minute));
      r.set_dh(uint8_t(t.second));
      r.set_dl(uint8_t(t.hundredths));
      return;
    }
    case 0x2F:
      r.es = pc::SegOf(Dta());
      r.bx = pc::OffOf(Dta());
      return;
    case 0x29:
      ParseName(r);
      return;
    case 0x30:
      r.set_al(VersionMajor());
      r.set_ah(VersionMinor());
      r.bx = 0xFF00;  // OEM: the usual one; no serial number
      r.cx = 0;
      return;
    case 0x35: {
      pc::FarPtr entry = pc::GetIntVec(r.al());
      r.es = pc::SegOf(entry);
      r.bx = pc::OffOf(entry);
      return;
    }
    case 0x39:
      Result(r, MakeDir(AsciizAt(r.ds, r.dx)));
      return;
    case 0x3A:
      Result(r, RemoveDir(AsciizAt(r.ds, r.dx)));
      return;
    case 0x3B:
      Result(r, ChangeDir(AsciizAt(r.ds, r.dx)));
      return;
    case 0x3C:
      error = Create(AsciizAt(r.ds, r.dx), r.cx, handle);
      if (error == kOk) r.ax = handle;
      Result(r, error);
      return;
    case 0x3D:
      error = Open(AsciizAt(r.ds, r.dx), r.al(), handle);
      if (error == kOk) r.ax = handle;
      Result(r, error);
      return;
    case 0x3E:
      Result(r, Close(r.bx));
      return;
    case 0x3F:
      ReadFile(r);
      return;
    case 0x40:
      WriteFile(r);
      return;
    case 0x41:
      Result(r, Delete(AsciizAt(r.ds, r.dx)));
      return;
    case 0x42:
      SeekFile(r);
      return;
    case 0x43:
      if (r.al() == 0) {
        uint16_t attr = 0;
        error = GetAttributes(AsciizAt(r.ds, r.dx), attr);
        if (error == kOk) r.cx = attr;
      } else if (r.al() == 1) {
        error = SetAttributes(AsciizAt(r.ds, r.dx), r.cx);
      } else {
        error = Report(kInvalidFunction);
      }
      Result(r, error);
      return;
    case 0x44:
      DeviceControl(r);
      return;
    case 0x45:
      error = Duplicate(r.bx, handle);
      if (error == kOk) r.ax = handle;
      Result(r, error);
      return;
    case 0x46:
      Result(r, ForceDuplicate(r.bx, r.cx));
      return;
    case 0x47: {
      std::string dir;
      error = GetCurrentDir(r.dl(), dir);
      if (error == kOk) StoreAsciiz(r.ds, r.si, dir, 64);
      Result(r, error);
      return;
    }
    case 0x48: {
      uint16_t segment = 0, largest = 0;
      error = AllocateMemory(r.bx, segment, largest);
      if (error == kOk) r.ax = segment;
      if (error == kInsufficientMemory) r.bx = largest;
      Result(r, error);
      return;
    }
    case 0x49:
      Result(r, FreeMemory(r.es));
      return;
    case 0x4A: {
      uint16_t largest = 0;
      error = ResizeMemory(r.es, r.bx, largest);
      if (error == kInsufficientMemory) r.bx = largest;
      Result(r, error);
      return;
    }
    case 0x4B:
      if (r.al() == 0x00) {
        Result(r, Execute(AsciizAt(r.ds, r.dx), pc::Far(r.es, r.bx)));
      } else {
        Result(r, Report(kInvalidFunction));
      }
      return;
    case 0x4C:
      Halt(r.al());
    case 0x4D:
      r.ax = ChildReturnCode();
      return;
    case 0x4E:
      Search(r, true);
      return;
    case 0x4F:
      Search(r, false);
      return;
    case 0x50:
      SetCurrentPsp(r.bx);
      return;
    case 0x51:
    case 0x62:
      r.bx = CurrentPsp();
      return;
    case 0x52: {
      pc::FarPtr list = ListOfLists();
      r.es = pc::SegOf(list);
      r.bx = pc::OffOf(list);
      return;
    }
    case 0x56:
      Result(r, Rename(AsciizAt(r.ds, r.dx), AsciizAt(r.es, r.di)));
      return;
    case 0x57:
      if (r.al() == 0) {
        uint16_t time = 0, date = 0;
        error = GetFileTime(r.bx, time, date);
        if (error == kOk) r.cx = time, r.dx = date;
      } else {
        error = Report(kInvalidFunction);
      }
      Result(r, error);
      return;
    case 0x59:
      ExtendedErrorInfo(r);
      return;
    case 0x5A:
      CreateUnique(r);
      return;
    case 0x5B:
      error = CreateNew(AsciizAt(r.ds, r.dx), r.cx, handle);
      if (error == kOk) r.ax = handle;
      Result(r, error);
      return;
    default:
      // Functions this DOS does not have: AL = 0 and carry set, as DOS answers them.
      r.set_al(0);
      Result(r, Report(kInvalidFunction));
      return;
  }
}

}  // namespace dos
