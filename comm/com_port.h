// The open-port record, its option bits, the status codes of the serial layer and the few
// routines every driver shares (status word, error report, checked memory, range test).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc/machine.h"

// Status codes. Reads, writes, waits and argument checks report their base code plus
// kComReported through RaiseError; callers compare codes modulo 10000.
constexpr uint16_t kComOk = 0;
constexpr uint16_t kComNoMemory = 8;            // no memory for a record or a ring
constexpr uint16_t kComNoSlot = 2900;           // no free port slot or interrupt entry
constexpr uint16_t kComOverrun = 2901;          // overrun seen since the last report
constexpr uint16_t kComParity = 2902;           // parity error seen
constexpr uint16_t kComFraming = 2903;          // framing error seen
constexpr uint16_t kComLost = 2921;             // receive ring overflowed; or no transmit room
constexpr uint16_t kComNothingWaiting = 2922;   // read or peek with nothing waiting
constexpr uint16_t kComTimeout = 2923;          // a timed wait ran out
constexpr uint16_t kComItemShort = 2924;        // item read ran out of data before its end
constexpr uint16_t kComItemTooLong = 2925;      // item read reached 255 characters
constexpr uint16_t kComAborted = 2926;          // a timed wait was aborted by AbortCheck
constexpr uint16_t kComNoFossil = 2950;         // no FOSSIL driver answered
constexpr uint16_t kComFossilNoAnswer = 8900;   // FOSSIL SetLineParams: no answer
constexpr uint16_t kComBadSize = 8901;          // ring size outside 10-65521; bad flow marks
constexpr uint16_t kComBadSpeed = 8903;         // speed outside the allowed range or list
constexpr uint16_t kComBadArgument = 8904;      // an argument the operation cannot take
constexpr uint16_t kComNullDriver = 8905;       // the null driver's answer to every operation
constexpr uint16_t kComNoUart = 8906;           // no UART at the base address
constexpr uint16_t kComFossilBadParity = 8907;  // FOSSIL SetLineParams: Mark or Space parity
constexpr uint16_t kComNoLookAhead = 8910;      // ItemWaiting on a port without look-ahead
constexpr uint16_t kComNotSupported = 8911;     // operation not offered by the driver
constexpr uint16_t kComReported = 10000;        // added to a base code by RaiseError reports

// Option bits of ComPort::Options.
constexpr uint16_t OptPartialItems = 0x0001;
constexpr uint16_t OptKeepTerminator = 0x0002;
constexpr uint16_t OptIgnoreCase = 0x0008;
constexpr uint16_t OptRestoreUart = 0x0010;
constexpr uint16_t OptDropLinesOnClose = 0x0020;
constexpr uint16_t OptRaiseLinesOnOpen = 0x0040;
constexpr uint16_t OptSecondPic = 0x1000;  // internal: IRQ on the second controller
constexpr uint16_t OptFossilTxWait = 0x2000;
constexpr uint16_t OptFossilExactTxFree = 0x4000;
constexpr uint16_t OptFossilTxFix = 0x8000;
constexpr uint16_t kUartDefaultOptions = 0x0077;
constexpr uint16_t kFossilDefaultOptions = 0xA077;

// A set of 8-bit characters: character c is bit (c mod 8) of byte (c div 8).
struct CharSet {
  uint8_t bits[32] = {};

  bool Has(uint8_t c) const { return bits[c >> 3] & (1u << (c & 7)); }
  void Add(uint8_t c) { bits[c >> 3] |= uint8_t(1u << (c & 7)); }
  bool Empty() const {
    for (uint8_t b : bits)
      if (b) return false;
    return true;
  }
};

// The hardware state of a UART port, saved at open and around a DOS shell.
struct UartState {
  uint8_t ier = 0;        // interrupt enable register
  uint8_t mcr = 0;        // modem control register
  uint8_t lcr = 0;        // line control register
  uint8_t dll = 0;        // divisor low byte
  uint8_t dlm = 0;        // divisor high byte
  uint8_t iir = 0;        // interrupt identification (FIFO state in bits 6-7; 16550A only)
  pc::FarPtr vector = 0;  // handler installed on the port's interrupt vector
};

struct ComPort;
using ComCloseProc = void (*)(ComPort*& port);
using ComErrorHook = void (*)(void* context, uint16_t& code);
using ComAbortCheck = bool (*)();

// The built-in defaults every open puts into a new port.
void NoErrorHook(void* context, uint16_t& code);  // does nothing; RaiseError skips it
bool NeverAbort();                                // always false

// One open port, allocated by the driver's open and released by its close.
struct ComPort {
  uint16_t BaseAddr = 0;
  uint16_t Options = 0;
  uint16_t InSize = 0;
  uint16_t InCount = 0;
  uint16_t OutSize = 0;
  uint16_t OutCount = 0;
  uint16_t LostCount = 0;
  uint16_t SwFullMark = 0;
  uint16_t SwResumeMark = 0;
  uint16_t HwFullMark = 0;
  uint16_t HwResumeMark = 0;
  int32_t Baud = 0;
  uint8_t* InBuf = nullptr;   // receive ring storage
  uint8_t* InHead = nullptr;  // next write position (interrupt side)
  uint8_t* InTail = nullptr;  // next read position
  uint8_t* InEnd = nullptr;   // one past the end of storage
  uint8_t* OutBuf = nullptr;  // transmit ring; the interrupt side reads at OutTail
  uint8_t* OutHead = nullptr;
  uint8_t* OutTail = nullptr;
  uint8_t* OutEnd = nullptr;
  uint8_t PortNumber = 0;  // 0-7 for COM1-COM8; the FOSSIL port number on FOSSIL ports
  uint8_t IntVector = 0;
  uint8_t IrqLine = 0;
  uint8_t SlotIndex = 0;  // PortSlots entry, 1-36
  uint8_t IrqEntry = 0;   // interrupt entry, 1-8 (UART ports)
  uint8_t MsrShadow = 0;  // DCTS 0x01, DDSR 0x02, DDCD 0x08 stay set until cleared
  uint8_t McrShadow = 0;  // DTR 0x01, RTS 0x02, OUT2 0x08
  uint8_t LsrShadow = 0;  // line status bits accumulated until a reader clears them
  uint8_t LcrShadow = 0;
  uint8_t SwFlowOptions = 0;  // 0x01 receive side sends XOFF/XON, 0x02 transmit side obeys
  bool TxHeldByXoff = false;
  bool XoffSent = false;
  uint8_t XonChar = 0x11;
  uint8_t XoffChar = 0x13;
  bool TxIdle = true;
  bool TxIntOn = false;
  bool LookAhead = false;
  bool Is8250B = false;
  uint8_t Parity = 0;  // 0 None, 1 Odd, 2 Even, 3 Mark, 4 Space
  uint8_t DataBits = 8;
  uint8_t StopBits = 1;
  uint8_t TxBlock = 0;                   // 0 sending, 1 held by the hardware lines, 2 held by XOFF
  uint8_t HwTxLevels = 0, HwTxMask = 0;  // modem status bits watched: 0x10 CTS, 0x20 DSR
  uint8_t HwRxLevels = 0, HwRxMask = 0;  // modem control bits used: 0x01 DTR, 0x02 RTS
  bool RxHeld = false;
  ComCloseProc CloseProc = nullptr;
  ComErrorHook ErrorHook = NoErrorHook;
  void* ErrorContext = nullptr;
  ComAbortCheck AbortCheck = NeverAbort;
  UartState SavedState;
};

// The status of the last serial operation.
extern uint16_t LastComError;
uint16_t GetComError();
void SetComError(uint16_t code);

// Records a status for a port and tells its error hook (every driver's RaiseError). A null
// port only sets the status.
void RaiseError(ComPort* port, uint16_t code);

// Memory of the serial layer. A request the heap cannot meet gives a null pointer and false,
// never an end of the program.
bool AllocChecked(void*& p, uint16_t size);
void FreeChecked(void*& p, uint16_t size);
template <class T>
bool AllocChecked(T*& p, uint16_t size) {
  void* raw = nullptr;
  bool ok = AllocChecked(raw, size);
  p = static_cast<T*>(raw);
  return ok;
}
template <class T>
void FreeChecked(T*& p, uint16_t size) {
  void* raw = p;
  FreeChecked(raw, size);
  p = nullptr;
}
// The bytes the serial layer may hold at once (a stand-in for a short DOS heap), and what it
// holds now.
void SetComHeapLimit(size_t bytes);
size_t ComHeapUsed();

// lo <= value <= hi, unsigned.
inline bool InRange(uint16_t value, uint16_t lo, uint16_t hi) {
  return lo <= value && value <= hi;
}
