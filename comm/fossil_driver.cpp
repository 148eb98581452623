// The FOSSIL driver's PortOps operations. Every call goes through one register block, with the
// function in AH and the FOSSIL port number in DX.
#include "comm/fossil_driver.h"

#include <new>

namespace {

pc::Regs regs;

constexpr uint8_t kFossilInterrupt = 0x14;
constexpr uint16_t kSignature = 0x1954;
constexpr int kFirstFossilSlot = kUartSlotCount + 1;

// The information block is read into DOS's communication area at 0050h, which neither DOS's
// own data (0070h on), the expanded-memory header (00A0h) nor the memory arena (0100h on)
// reaches, so no block of the door or of a child is overwritten.
constexpr uint16_t kInfoSeg = 0x0050, kInfoOff = 0x0040;
constexpr uint16_t kInfoBlockSize = 21;

// Speeds by their FOSSIL code, and the other way round through SpeedCode.
constexpr int32_t kSpeeds[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

// Status bits of function 03h: AH line, AL modem.
constexpr uint8_t kInputWaiting = 0x01, kRoomToSend = 0x20;
// Flow-control bits of function 0Fh.
constexpr uint8_t kFlowXonTransmit = 0x01, kFlowRtsCts = 0x02, kFlowXonReceive = 0x08;

void Call(uint8_t function, uint16_t portNumber) {
  regs.set_ah(function);
  regs.dx = portNumber;
  pc::Intr(kFossilInterrupt, regs);
}

struct DriverInfo {
  uint16_t rxSize, rxFree, txSize, txFree;
  uint8_t speed;
};

DriverInfo ReadInfo(ComPort* p) {
  for (uint16_t i = 0; i < kInfoBlockSize; ++i) pc::Poke8(kInfoSeg, uint16_t(kInfoOff + i), 0xFF);
  regs.cx = kInfoBlockSize;
  regs.es = kInfoSeg;
  regs.di = kInfoOff;
  Call(0x1B, p->PortNumber);
  auto word = [](uint16_t at) { return pc::Peek16(kInfoSeg, uint16_t(kInfoOff + at)); };
  return {word(8), word(10), word(12), word(14), pc::Peek8(kInfoSeg, kInfoOff + 18)};
}

// Status 03h into the shadows; the line status byte.
uint8_t PollStatus(ComPort* p) {
  Call(0x03, p->PortNumber);
  p->MsrShadow = regs.al();
  p->LsrShadow = regs.ah();
  return regs.ah();
}

// The XON/XOFF bits of 0Fh for the port's software flow options (0x02 obey, 0x01 send).
uint8_t XonXoffBits(uint8_t swOptions) {
  uint8_t bits = 0;
  if (swOptions & 0x02) bits |= kFlowXonTransmit;
  if (swOptions & 0x01) bits |= kFlowXonReceive;
  return bits;
}

void SetFlow(ComPort* p, uint8_t bits) {
  regs.set_al(bits);
  Call(0x0F, p->PortNumber);
}

bool SpeedCode(int32_t speed, uint8_t& code) {
  for (uint8_t c = 0; c < 8; ++c) {
    if (speed / 10 == kSpeeds[c] / 10) {
      code = c;
      return true;
    }
  }
  return false;
}

void FossilGetLineParams(ComPort* p, int32_t& speed, uint8_t& parity, uint8_t& dataBits,
                         uint8_t& stopBits, bool fromHardware) {
  LastComError = kComOk;
  if (fromHardware) {
    speed = kSpeeds[ReadInfo(p).speed >> 5];
    parity = 0;
    dataBits = 8;
    stopBits = 1;
    return;
  }
  speed = p->Baud;
  parity = p->Parity;
  dataBits = p->DataBits;
  stopBits = p->StopBits;
}

void FossilClosePort(ComPort*& port);

void FossilOpenKeepLine(ComPort*& port, uint8_t portNumber, uint16_t, uint16_t) {
  LastComError = kComOk;
  port = nullptr;
  regs.bx = 0;
  Call(0x04, portNumber);
  if (regs.ax != kSignature) {
    LastComError = kComNoFossil;
    return;
  }
  ComPort* p = nullptr;
  if (!AllocChecked(p, sizeof(ComPort))) {
    LastComError = kComNoMemory;
    return;
  }
  int slot = kFirstFossilSlot;
  while (slot <= kPortSlotCount && PortSlots[slot] != nullptr) ++slot;
  if (slot > kPortSlotCount) {
    FreeChecked(p, sizeof(ComPort));
    LastComError = kComNoSlot;
    return;
  }
  new (p) ComPort();
  p->PortNumber = portNumber;
  p->Options = kFossilDefaultOptions;
  p->InSize = p->OutSize = 65535;
  p->SlotIndex = uint8_t(slot);
  p->TxIdle = true;
  p->LookAhead = false;
  p->CloseProc = FossilClosePort;
  PortSlots[slot] = p;
  FossilGetLineParams(p, p->Baud, p->Parity, p->DataBits, p->StopBits, true);
  port = p;
}

// The resident driver is told the port is no longer used; it leaves DTR as it is. The
// variable may be the port's own slot entry (the termination handler's close).
void FossilClosePort(ComPort*& port) {
  ComPort* p = port;
  if (p == nullptr) return;
  Call(0x05, p->PortNumber);
  PortSlots[p->SlotIndex] = nullptr;
  FreeChecked(p, sizeof(ComPort));
  port = nullptr;
}

void FossilSetLineParams(ComPort* p, int32_t speed, uint8_t parity, uint8_t dataBits,
                         uint8_t stopBits) {
  LastComError = kComOk;
  uint8_t code = 0;
  if (!SpeedCode(speed == 0 ? p->Baud : speed, code)) {
    RaiseError(p, kComBadSpeed);
    return;
  }
  constexpr uint8_t kParityCodes[3] = {0, 1, 3};  // none, odd, even
  if (parity > 2) {
    RaiseError(p, kComFossilBadParity);
    return;
  }
  const uint8_t line =
      uint8_t((code << 5) | (kParityCodes[parity] << 3) | ((stopBits - 1) << 2) | (dataBits - 5));
  regs.ax = line;  // AH 00h
  const uint16_t asked = regs.ax;
  Call(0x00, p->PortNumber & 7);
  if (regs.ax == asked) {
    RaiseError(p, kComFossilNoAnswer);
    return;
  }
  if (speed != 0) p->Baud = speed;
  p->Parity = parity;
  p->DataBits = dataBits;
  p->StopBits = stopBits;
}

void FossilOpenWithLine(ComPort*& port, uint8_t portNumber, int32_t speed, uint8_t parity,
                        uint8_t dataBits, uint8_t stopBits, uint16_t inSize, uint16_t outSize,
                        uint16_t options) {
  FossilOpenKeepLine(port, portNumber, inSize, outSize);
  if (port == nullptr) return;
  FossilSetLineParams(port, speed, parity, dataBits, stopBits);
  if (LastComError != kComOk) {
    const uint16_t status = LastComError;
    FossilClosePort(port);
    LastComError = status;
    return;
  }
  port->Options = uint16_t((options & ~OptSecondPic) | (port->Options & OptSecondPic));
}

// DTR goes to the resident driver; RTS is its own (flow control), so only recorded.
void FossilSetControlLines(ComPort* p, bool dtr, bool rts) {
  LastComError = kComOk;
  regs.set_al(dtr ? 1 : 0);
  Call(0x06, p->PortNumber);
  p->McrShadow = uint8_t((dtr ? 0x01 : 0) | (rts ? 0x02 : 0));
}

void FossilGetControlLines(ComPort* p, bool& dtr, bool& rts) {
  RaiseError(p, kComNotSupported + kComReported);
  dtr = rts = true;
}

bool FossilRxWaiting(ComPort* p) {
  return PollStatus(p) & kInputWaiting;
}

bool FossilTxRoom(ComPort* p) {
  return PollStatus(p) & kRoomToSend;
}

void FossilReadChar(ComPort* p, uint8_t& c) {
  LastComError = kComOk;
  if (!FossilRxWaiting(p)) {
    RaiseError(p, kComNothingWaiting + kComReported);
    return;
  }
  Call(0x02, p->PortNumber);
  if ((regs.ah() & 7) == 7) {  // the resident driver waited in vain
    c = 0xFF;
    RaiseError(p, kComTimeout + kComReported);
    return;
  }
  c = regs.al();
  p->LsrShadow = regs.ah();
}

void FossilPeekAhead(ComPort* p, uint8_t& c, uint16_t position) {
  if (position != 1) {
    c = 0xFF;
    RaiseError(p, kComBadArgument + kComReported);
    return;
  }
  Call(0x0C, p->PortNumber);
  if (regs.ah() == 0xFF) {
    RaiseError(p, kComNothingWaiting + kComReported);
    return;
  }
  LastComError = kComOk;
  p->LsrShadow = regs.ah();
  c = regs.al();
}

// With OptFossilTxWait the resident driver waits for room and answers with the port's
// status; without it a full buffer refuses the character.
void FossilWriteChar(ComPort* p, uint8_t c) {
  LastComError = kComOk;
  regs.set_al(c);
  if (!(p->Options & OptFossilTxWait)) {
    Call(0x0B, p->PortNumber);
    if (regs.ax == 0) RaiseError(p, kComLost + kComReported);
    return;
  }
  Call(0x01, p->PortNumber);
  p->MsrShadow = regs.al();
  p->LsrShadow = regs.ah();
}

// The resident driver keeps the port running by itself, through a DOS shell too.
void NothingToDo(ComPort*) {
  LastComError = kComOk;
}
void NothingToDoFlag(ComPort*, bool) {
  LastComError = kComOk;
}
void NothingToDoState(ComPort*, UartState&) {
  LastComError = kComOk;
}

void FossilSendBreak(ComPort* p) {
  RaiseError(p, kComNotSupported + kComReported);
}

uint8_t FossilPollLineStatus(ComPort* p) {
  return PollStatus(p);
}

uint8_t FossilPollModemStatus(ComPort* p) {
  PollStatus(p);
  return p->MsrShadow;
}

// RTS/CTS is all the resident driver offers: both must be asked for. The marks are its own.
void FossilSetHwFlow(ComPort* p, bool enable, uint16_t, uint16_t, uint16_t options) {
  LastComError = kComOk;
  if (!enable) {
    SetFlow(p, XonXoffBits(p->SwFlowOptions));
    p->HwRxMask = 0;
    return;
  }
  if ((options & 0x0A) != 0x0A) {
    RaiseError(p, kComBadArgument);
    return;
  }
  SetFlow(p, uint8_t(kFlowRtsCts | XonXoffBits(p->SwFlowOptions)));
  p->HwRxMask = 1;
}

uint8_t FossilHwFlowState(ComPort* p) {
  return p->HwRxMask == 1 ? 1 : 0;
}

void FossilSetSwFlow(ComPort* p, bool enable, uint16_t, uint16_t, uint16_t options) {
  LastComError = kComOk;
  const uint8_t hardware = p->HwRxMask == 1 ? kFlowRtsCts : 0;
  const uint8_t software = enable ? uint8_t(options) : 0;
  SetFlow(p, uint8_t(hardware | XonXoffBits(software)));
  p->SwFlowOptions = software;
}

uint8_t FossilSwFlowState(ComPort* p) {
  return p->SwFlowOptions != 0 ? 1 : 0;
}

void FossilSetSwFlowChars(ComPort* p, uint8_t, uint8_t, bool) {
  RaiseError(p, kComNotSupported + kComReported);
}

// The transmit free count is coarse by default: all (65535) when more than nine tenths of the
// buffer is free, else none.
void FossilQueryBuffers(ComPort* p, uint16_t& rxFree, uint16_t& txFree, uint16_t& rxUsed,
                        uint16_t& txUsed) {
  LastComError = kComOk;
  const DriverInfo info = ReadInfo(p);
  const bool txFix = p->Options & OptFossilTxFix;
  rxFree = info.rxFree;
  rxUsed = uint16_t(info.rxSize - info.rxFree);
  if (p->Options & OptFossilExactTxFree) {
    txFree = info.txFree;
    if (txFix && info.txFree == uint16_t(info.txSize - 1)) txFree = info.txSize;
  } else {
    const bool mostlyFree = info.txSize != 0 && uint32_t(info.txFree) * 100 / info.txSize > 90;
    txFree = mostlyFree ? 65535 : 0;
  }
  txUsed = uint16_t(info.txSize - info.txFree);
  if (txFix && txUsed == 1) txUsed = 0;
}

void FossilFlushBuffers(ComPort* p, bool rx, bool tx) {
  LastComError = kComOk;
  if (rx) Call(0x0A, p->PortNumber);
  if (tx) Call(0x09, p->PortNumber);
}

void FossilSetUartResources(uint8_t, uint16_t, uint8_t, uint8_t) {
  LastComError = kComNotSupported + kComReported;
}

constexpr PortOpsTable kFossilOps = {
    FossilOpenWithLine,
    FossilOpenKeepLine,
    FossilClosePort,
    FossilSetLineParams,
    FossilGetLineParams,
    FossilSetControlLines,
    FossilGetControlLines,
    FossilReadChar,
    FossilPeekAhead,
    FossilWriteChar,
    NothingToDo,
    FossilRxWaiting,
    FossilTxRoom,
    FossilSendBreak,
    NothingToDoFlag,
    NothingToDoFlag,
    NothingToDoState,
    NothingToDoState,
    RaiseError,
    FossilPollLineStatus,
    FossilPollModemStatus,
    FossilSetHwFlow,
    FossilHwFlowState,
    FossilSetSwFlow,
    FossilSwFlowState,
    FossilSetSwFlowChars,
    FossilQueryBuffers,
    FossilFlushBuffers,
    FossilSetUartResources,
};

}  // namespace

void InstallFossilDriver() {
  PortOps = kFossilOps;
}
