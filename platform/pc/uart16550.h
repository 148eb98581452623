// The 8250/16450/16550A UART: a register-level model of the chip at its base address.
//
// The chip knows nothing of the PIC or the host. Its interrupt output drives an IrqWire (the
// ISA line, gated by OUT2 as on a PC), and its serial side is a SerialLine: a transport on the
// host (socket, pty, tty) that takes the characters sent and hands over the ones received.
//
// Time on the wire is real time. Received characters enter the receiver no faster than the
// programmed speed allows (a FIFO's worth may arrive back to back after a pause), and only while
// the receiver has room: the rest waits in the transport's host-side buffer, so a driver that
// keeps reading never loses a byte and a driver that stops reading holds the peer back through
// the host's own flow control. On a line that is not paced no wire time passes after the last
// character the line held, so the FIFO's character timeout falls due as soon as the line says
// it holds no more (or, one that cannot tell, once the wire could have carried the next).
// Overruns happen only for characters put on the wire directly (loopback, ReceiveWire). The
// holding register empties within a character time whatever the line does, as on the chip: the
// transmitter hands a character to the line at once while the line has room, and takes one
// character time per character, as the shift register does, when paced or while the line is
// full (a program late to answer the transmitter interrupt loses no line time by it, up to a
// FIFO's worth). The line takes every character; a full one holds its CTS off (as a modem's
// buffer does), so a driver with flow control stops sending. While the line is full the
// transmitter does not count as empty (LSR TEMT): what it has sent has not left the line yet,
// so a program that waits for the last character to be gone waits for the caller to take it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/pc/machine.h"

namespace pc {

// An ISA interrupt request line. Several devices may drive it; the PIC sees their OR.
class IrqWire {
 public:
  IrqWire(Pic& pic, int irq) : pic_(pic), irq_(irq) {}
  // One driver's output changed (each driver reports only its own changes).
  void Drive(bool level) {
    const bool before = high_ > 0;
    high_ = level ? high_ + 1 : std::max(high_ - 1, 0);
    if ((high_ > 0) == before) return;
    if (level) {
      pic_.RaiseIrq(irq_);
    } else {
      pic_.LowerIrq(irq_);
    }
  }
  int irq() const { return irq_; }
  bool level() const { return high_ > 0; }

 private:
  Pic& pic_;
  int irq_;
  int high_ = 0;  // drivers holding the line high
};

// Told when something changed on a line: data arrived, room appeared, a modem input moved.
// The chip looks at its line only when told so, and when it takes or sends characters; a
// line that changes without telling it is not seen until the next idle point.
class LineListener {
 public:
  virtual ~LineListener() = default;
  virtual void LineChanged() = 0;
};

// The serial side of a UART.
class SerialLine {
 public:
  virtual ~SerialLine() = default;

  // How many characters the line takes at once. While this is 0 the line is full: it still
  // takes every character sent, which the transmitter then sends at the programmed speed.
  virtual size_t TxRoom() = 0;
  virtual void Send(uint8_t byte) = 0;
  // The next received character and the line-status error bits it came with (LSR PE, FE,
  // BI; a break is a 0 character with BI). False when nothing is waiting.
  virtual bool Receive(uint8_t& byte, uint8_t& errors) = 0;
  // Whether received characters may be waiting; false only when the line knows it holds none.
  virtual bool MayHoldReceived() { return true; }
  // The modem-status inputs as MSR bits 4-7: CTS 0x10, DSR 0x20, RI 0x40, DCD 0x80.
  virtual uint8_t ModemInputs() = 0;
  // The modem-control outputs as on the pins: MCR bits DTR 0x01, RTS 0x02, OUT1 0x04, OUT2
  // 0x08 (all off while the chip is in loopback).
  virtual void SetModemOutputs(uint8_t /*mcr*/) {}
  // The line settings as programmed: divisor latch and line control (break bit 0x40 too).
  virtual void SetLineControl(uint16_t /*divisor*/, uint8_t /*lcr*/) {}
  // Whether the wire runs at the programmed speed (the line may size what it holds to it).
  virtual void SetPacing(bool /*paced*/) {}
  // Whether the line is full: it holds characters it has taken that have not yet left it.
  virtual bool Holding() const { return false; }

  void SetListener(LineListener* listener) { listener_ = listener; }

 protected:
  void NotifyListener() {
    if (listener_) listener_->LineChanged();
  }

 private:
  LineListener* listener_ = nullptr;
};

// Register offsets from the base address.
namespace uart {
constexpr uint8_t kRbr = 0, kThr = 0, kDll = 0;  // DLL while LCR DLAB
constexpr uint8_t kIer = 1, kDlm = 1;            // DLM while LCR DLAB
constexpr uint8_t kIir = 2, kFcr = 2;
constexpr uint8_t kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6, kScr = 7;

// IER
constexpr uint8_t kIerRxData = 0x01, kIerThre = 0x02, kIerLineStatus = 0x04, kIerModem = 0x08;
// IIR: bit 0 clear while an interrupt is pending; bits 6-7 the FIFO state.
constexpr uint8_t kIirNone = 0x01, kIirModem = 0x00, kIirThre = 0x02, kIirRxData = 0x04;
constexpr uint8_t kIirLineStatus = 0x06, kIirTimeout = 0x0C, kIirFifo = 0xC0;
// FCR
constexpr uint8_t kFcrEnable = 0x01, kFcrClearRx = 0x02, kFcrClearTx = 0x04;
constexpr uint8_t kFcrTrigger = 0xC0;  // 00: 1, 01: 4, 10: 8, 11: 14 characters
// LCR
constexpr uint8_t kLcrWordLength = 0x03, kLcrStop2 = 0x04, kLcrParity = 0x08;
constexpr uint8_t kLcrBreak = 0x40, kLcrDlab = 0x80;
// MCR
constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08;
constexpr uint8_t kMcrLoop = 0x10;
// LSR
constexpr uint8_t kLsrDr = 0x01, kLsrOe = 0x02, kLsrPe = 0x04, kLsrFe = 0x08, kLsrBi = 0x10;
constexpr uint8_t kLsrThre = 0x20, kLsrTemt = 0x40, kLsrFifoError = 0x80;
constexpr uint8_t kLsrErrors = kLsrOe | kLsrPe | kLsrFe | kLsrBi;
// MSR
constexpr uint8_t kMsrDcts = 0x01, kMsrDdsr = 0x02, kMsrTeri = 0x04, kMsrDdcd = 0x08;
constexpr uint8_t kMsrCts = 0x10, kMsrDsr = 0x20, kMsrRi = 0x40, kMsrDcd = 0x80;
constexpr uint8_t kMsrDeltas = 0x0F;

constexpr int kFifoSize = 16;

// The IIR cause of the highest priority among enabled pending causes, given at their IER
// bits: line status, received data, transmitter empty, modem status.
inline constexpr std::array<uint8_t, 16> kIirOfCauses = [] {
  std::array<uint8_t, 16> ids{};
  for (unsigned causes = 0; causes < ids.size(); ++causes) {
    ids[causes] = (causes & kIerLineStatus) ? kIirLineStatus
                  : (causes & kIerRxData)   ? kIirRxData
                  : (causes & kIerThre)     ? kIirThre
                  : (causes & kIerModem)    ? kIirModem
                                            : kIirNone;
  }
  return ids;
}();
}  // namespace uart

class Uart16550 : public PortDevice, public IdleSource, public LineListener {
 public:
  // 8250: no scratch register, no FIFO. 16450: scratch, no FIFO (writes to FCR are lost).
  // 16550: FIFO, IIR bits 6-7 read 10. 16550A: FIFO, IIR bits 6-7 read 11.
  enum class Variant { k8250, k16450, k16550, k16550A };

  explicit Uart16550(uint16_t base, Variant variant = Variant::k16550A);
  ~Uart16550() override;
  Uart16550(const Uart16550&) = delete;
  Uart16550& operator=(const Uart16550&) = delete;

  // Port I/O at base .. base + 7.
  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  // The idle point wakes the chip when a character time ends or a FIFO timeout falls due.
  void PreparePoll(std::vector<pollfd>& fds, int64_t& timeoutUs) override;
  void Service(std::span<const pollfd> fds) override;
  void LineChanged() override;

  // Power-on state: registers cleared, FIFOs empty and off, divisor 0.
  void Reset();
  // Sets the line as the host left it before the program started, without telling the line.
  void Preset(uint16_t divisor, uint8_t lcr, uint8_t mcr);

  // The line on the serial side; null: nothing connected (modem inputs all off).
  void AttachLine(SerialLine* line);
  // The machine is switched off: what the transmitter still holds (the shift register and
  // the FIFO) goes to the line, as the chip finishes sending it after the program has ended.
  void PowerOff();
  SerialLine* line() const { return line_; }
  // The interrupt request line; null: not connected.
  void ConnectIrq(IrqWire* irq);
  // Paced: the transmitter takes one character time per character, as on a real wire.
  void SetPaced(bool paced);
  // Real time in microseconds (tests substitute their own).
  void SetTimeSource(int64_t (*nowUs)()) { nowUs_ = nowUs; }

  // Puts a character into the receiver as if it had just come off the wire: when the
  // receiver is full it is lost and OE is set, as on the chip.
  void ReceiveWire(uint8_t byte, uint8_t errors = 0);

  uint16_t base() const { return base_; }
  Variant variant() const { return variant_; }
  bool irqOutput() const { return irqOut_; }
  uint16_t divisor() const { return divisor_; }
  uint8_t lineControl() const { return lcr_; }
  uint8_t modemControl() const { return mcr_; }
  bool fifoEnabled() const { return fifoOn_; }
  // The time of one character at the programmed speed and framing, in nanoseconds.
  int64_t CharTimeNs() const { return charNs_; }

 private:
  struct RxEntry {
    uint8_t byte, errors;
  };

  uint8_t ReadRbr();
  void WriteThr(uint8_t value);
  // A character written to an idle transmitter on an unpaced line that has room leaves at
  // once: of what Settle does, only the transmitter's step and the interrupt have anything to
  // do (nothing is received or due).
  bool SendsAtOnce() const {
    return txCount_ == 0 && !tsrBusy_ && !paced_ && !lineRxPending_ && rxCount_ == 0 && line_ &&
           !Loopback();
  }
  void SendAtOnce(uint8_t value);
  void WriteFcr(uint8_t value);
  void WriteLcr(uint8_t value);
  void WriteMcr(uint8_t value);
  uint8_t LineStatus() const {
    uint8_t value = lsrErrors_;
    if (txCount_ == 0) {
      value |= tsrBusy_ || LineHolding() ? uart::kLsrThre : uart::kLsrThre | uart::kLsrTemt;
    }
    return rxCount_ == 0 ? value : uint8_t(value | ReceiverStatus());
  }
  // LSR DR and the FIFO's error bit while characters are waiting.
  uint8_t ReceiverStatus() const;
  int64_t ComputeCharTimeNs() const;

  // Brings the chip up to now after the line may have changed: modem inputs, then Settle.
  void Sync();
  // Brings transmitter, receiver, timeout, IIR and IRQ up to date after a register access.
  void Settle();
  // Before an access: settles what time has made due since the last one (and a paced
  // transmitter, which looks at the time on every access).
  void CatchUp() {
    nowValid_ = false;  // the clock is read once an access, and only when something needs it
    if (lookFromNs_ != INT64_MAX) SettleIfDue();
  }
  void SettleIfDue();
  // The next moment something changes without an access: a character time or the timeout.
  void ComputeDue();
  void RefreshLineInputs();
  void AdvanceTransmitter();
  // The line is full and still holds what the transmitter gave it.
  bool LineHolding() const { return line_ && !Loopback() && line_->Holding(); }
  bool TxWireHasRoom();
  void PutOnWire(uint8_t byte);
  void FillReceiver();
  // The FIFO's character timeout: four character times; none once an unpaced line is known
  // to hold nothing more.
  int64_t RxTimeoutNs() const;
  void PushRx(uint8_t byte, uint8_t errors);
  void ClearRx();
  void ClearTx();
  void UpdateModemStatus();
  void UpdateTimeout();
  // Derives IIR from the pending causes by priority and drives the IRQ output.
  void UpdateInterrupt();
  // The same for causes known without looking (UpdateInterrupt's last, with one changed).
  void ShowInterrupt(uint8_t causes) {
    causes_ = causes;
    uint8_t id = uart::kIirOfCauses[causes & ier_];
    if (id == uart::kIirRxData && rxCount_ < triggerLevel_) id = uart::kIirTimeout;
    iir_ = uint8_t(id | iirFifo_);
    // OUT2 gates the chip's interrupt onto the bus, as the PC's serial adapters wire it. In
    // loopback the OUT2 pin is held inactive (OUT2 feeds DCD inside), so nothing reaches the
    // bus.
    const bool out =
        id != uart::kIirNone && (mcr_ & (uart::kMcrOut2 | uart::kMcrLoop)) == uart::kMcrOut2;
    if (out != irqOut_) DriveIrq(out);
  }
  void DriveIrq(bool out);
  void TellLineOutputs();
  bool Loopback() const { return mcr_ & uart::kMcrLoop; }
  bool HasFifo() const { return variant_ == Variant::k16550 || variant_ == Variant::k16550A; }
  int RxCapacity() const { return fifoOn_ ? uart::kFifoSize : 1; }
  int TxCapacity() const { return fifoOn_ ? uart::kFifoSize : 1; }
  int64_t NowNs() const { return nowUs_() * 1000; }
  // The time of the current access or service, read at most once each.
  int64_t Now();

  uint16_t base_;
  Variant variant_;
  SerialLine* line_ = nullptr;
  IrqWire* irq_ = nullptr;
  bool paced_ = false;
  int64_t (*nowUs_)();

  // Registers (offset, access).
  uint8_t ier_ = 0;           // 1 RW interrupt enable, bits 0-3
  uint8_t iir_ = 0x01;        // 2 R- interrupt identification
  uint8_t lcr_ = 0;           // 3 RW line control
  uint8_t mcr_ = 0;           // 4 RW modem control, bits 0-4
  uint8_t lsrErrors_ = 0;     // 5 R- OE, PE, FE, BI as latched; the rest is derived
  uint8_t msr_ = 0;           // 6 R- modem status: inputs and deltas
  uint8_t scr_ = 0;           // 7 RW scratch (not on the 8250)
  uint16_t divisor_ = 0;      // 0/1 RW while DLAB
  uint8_t rbr_ = 0;           // 0 R- the last character read stays in the buffer register
  bool fifoOn_ = false;       // FCR bit 0
  uint8_t iirFifo_ = 0;       // IIR bits 6-7 as the FIFO state shows them
  uint8_t triggerLevel_ = 1;  // FCR bits 6-7 as a count; 1 in character mode
  int64_t charNs_ = 0;        // CharTimeNs for the divisor and LCR as they are

  // The line as last looked at.
  uint8_t lineInputs_ = 0;      // its modem inputs, MSR bits 4-7
  bool lineRxPending_ = false;  // it may hold received characters
  int64_t dueNs_ = INT64_MAX;   // see ComputeDue
  // From when an access looks at the time: dueNs_, or always while paced.
  int64_t lookFromNs_ = INT64_MAX;

  // Receiver: FIFO (one entry deep without it), timeout and wire pacing.
  RxEntry rx_[uart::kFifoSize] = {};
  int rxHead_ = 0, rxCount_ = 0;
  int64_t rxActivityNs_ = 0;  // last character received or read (FIFO timeout)
  bool timeoutPending_ = false;
  bool rxFromLine_ = false;   // the last character came from the line, not the wire directly
  bool lineDrained_ = false;  // the line said it holds nothing more at the last look
  int64_t rxWireFreeNs_ = 0;  // when the wire can complete the next character
  bool rxWireIdle_ = true;    // the line had nothing at the last look
  bool rxWaitingForWire_ = false;

  // Transmitter: holding register or FIFO, then the shift register when paced.
  uint8_t tx_[uart::kFifoSize] = {};
  int txHead_ = 0, txCount_ = 0;
  bool tsrBusy_ = false;
  uint8_t tsr_ = 0;
  int64_t tsrEndNs_ = 0;
  int64_t lastSyncNs_ = 0;  // last look at a paced transmitter
  bool txOwed_ = false;     // the holding register emptied with its interrupt enabled
  int64_t now_ = 0;
  bool nowValid_ = false;
  bool threPending_ = false;  // THRE interrupt, until IIR read or THR written

  // The pending interrupt causes at their IER bits, as the interrupt was last derived.
  uint8_t causes_ = 0;
  bool irqOut_ = false;
  uint8_t lineOutputs_ = 0;  // modem outputs last told to the line
  uint16_t toldDivisor_ = 0;
  uint8_t toldLcr_ = 0;
  bool toldLine_ = false;
};

}  // namespace pc
