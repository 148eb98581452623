#include "platform/pc/uart16550.h"

#include <algorithm>

namespace pc {

using namespace uart;

namespace {
constexpr int64_t kFifoTimeoutChars = 4;
constexpr uint8_t kTriggerLevels[4] = {1, 4, 8, 14};
constexpr uint8_t kEmptyBus = 0xFF;

}  // namespace

Uart16550::Uart16550(uint16_t base, Variant variant)
    : base_(base), variant_(variant), nowUs_(RealUs) {
  Reset();
}

Uart16550::~Uart16550() {
  if (line_) line_->SetListener(nullptr);
  if (irq_ && irqOut_) irq_->Drive(false);
}

void Uart16550::Reset() {
  ier_ = 0;
  lcr_ = 0;
  mcr_ = 0;
  lsrErrors_ = 0;
  scr_ = 0;
  divisor_ = 0;
  rbr_ = 0;
  fifoOn_ = false;
  iirFifo_ = 0;
  triggerLevel_ = 1;
  ClearRx();
  ClearTx();
  threPending_ = false;
  charNs_ = ComputeCharTimeNs();
  RefreshLineInputs();
  msr_ = lineInputs_;
  TellLineOutputs();
  ComputeDue();
  UpdateInterrupt();
}

void Uart16550::Preset(uint16_t divisor, uint8_t lcr, uint8_t mcr) {
  divisor_ = divisor;
  lcr_ = lcr & ~kLcrDlab;
  mcr_ = mcr & 0x1F;
  toldDivisor_ = divisor_;
  toldLcr_ = lcr_;
  toldLine_ = true;
  lineOutputs_ = Loopback() ? 0 : (mcr_ & 0x0F);
  charNs_ = ComputeCharTimeNs();
  Settle();
}

void Uart16550::SetPaced(bool paced) {
  paced_ = paced;
  lookFromNs_ = paced_ ? INT64_MIN : dueNs_;
  if (line_) line_->SetPacing(paced);
}

void Uart16550::AttachLine(SerialLine* line) {
  if (line_) line_->SetListener(nullptr);
  line_ = line;
  if (line_) {
    line_->SetListener(this);
    line_->SetPacing(paced_);
    RefreshLineInputs();
    msr_ = uint8_t((msr_ & kMsrDeltas) | lineInputs_);
  }
  Sync();
}

void Uart16550::PowerOff() {
  if (tsrBusy_) {
    tsrBusy_ = false;
    PutOnWire(tsr_);
  }
  for (; txCount_ > 0; --txCount_) {
    PutOnWire(tx_[txHead_]);
    txHead_ = (txHead_ + 1) % kFifoSize;
  }
}

void Uart16550::ConnectIrq(IrqWire* irq) {
  if (irq_ && irqOut_) irq_->Drive(false);
  irqOut_ = false;
  irq_ = irq;
  UpdateInterrupt();
}

int64_t Uart16550::ComputeCharTimeNs() const {
  // Start bit, data bits, parity, stop bits; 1.5 stop bits with 5 data bits, counted as 2.
  int bits = 1 + 5 + (lcr_ & kLcrWordLength) + ((lcr_ & kLcrParity) ? 1 : 0) +
             ((lcr_ & kLcrStop2) ? 2 : 1);
  int64_t divisor = divisor_ ? divisor_ : 0x10000;
  return bits * divisor * 1'000'000'000LL / 115200;
}

// ---- Port access ----

// After CatchUp the chip is settled for the time of the access: an access settles only what
// it changes. One that changes only the interrupt's enables or causes recomputes the
// interrupt; the others settle the whole chip; the reads that change nothing, nothing.
uint8_t Uart16550::In(uint16_t port) {
  CatchUp();
  bool dlab = lcr_ & kLcrDlab;
  uint8_t value;
  switch ((port - base_) & 7) {
    case kRbr:
      if (dlab) return uint8_t(divisor_);
      value = ReadRbr();
      break;
    case kIer:
      return dlab ? uint8_t(divisor_ >> 8) : ier_;
    case kIir:
      value = iir_;
      if ((value & 0x0F) != kIirThre) return value;
      threPending_ = false;  // reported: cleared
      ShowInterrupt(uint8_t(causes_ & ~kIerThre));
      return value;
    case kLcr:
      return lcr_;
    case kMcr:
      return mcr_;
    case kLsr:
      value = LineStatus();
      if (!lsrErrors_) return value;
      lsrErrors_ = 0;
      ShowInterrupt(uint8_t(causes_ & ~kIerLineStatus));
      return value;
    case kMsr:
      value = msr_;
      if (!(value & kMsrDeltas)) return value;
      msr_ &= uint8_t(~kMsrDeltas);
      ShowInterrupt(uint8_t(causes_ & ~kIerModem));
      return value;
    case kScr:
      return variant_ == Variant::k8250 ? kEmptyBus : scr_;
    default:
      return kEmptyBus;
  }
  Settle();
  return value;
}

void Uart16550::Out(uint16_t port, uint8_t value) {
  CatchUp();
  bool dlab = lcr_ & kLcrDlab;
  switch ((port - base_) & 7) {
    case kThr:
      if (dlab) {
        divisor_ = uint16_t((divisor_ & 0xFF00) | value);
        charNs_ = ComputeCharTimeNs();
      } else if (SendsAtOnce()) {
        return SendAtOnce(value);
      } else {
        WriteThr(value);
      }
      break;
    case kIer:
      if (dlab) {
        divisor_ = uint16_t((divisor_ & 0x00FF) | (value << 8));
        charNs_ = ComputeCharTimeNs();
      } else {
        ier_ = value & 0x0F;
        if (!(ier_ & kIerThre)) txOwed_ = false;  // no interrupt is waiting to be answered
        // Enabling the transmitter interrupt while the holding register is empty raises it.
        if ((ier_ & kIerThre) && txCount_ == 0) threPending_ = true;
        ShowInterrupt(uint8_t(causes_ | (threPending_ ? kIerThre : 0)));
        return;
      }
      break;
    case kFcr:
      if (HasFifo()) WriteFcr(value);
      break;
    case kLcr:
      WriteLcr(value);
      break;
    case kMcr:
      WriteMcr(value);
      break;
    case kScr:
      if (variant_ != Variant::k8250) scr_ = value;
      break;
    default:  // LSR and MSR are read-only (their factory-test writes are not modelled)
      break;
  }
  Settle();
}

uint8_t Uart16550::ReadRbr() {
  if (rxCount_ > 0) {
    rbr_ = rx_[rxHead_].byte;
    rxHead_ = (rxHead_ + 1) % kFifoSize;
    --rxCount_;
    // With the FIFO on, the next character's errors show when it reaches the top.
    if (fifoOn_ && rxCount_ > 0) lsrErrors_ |= rx_[rxHead_].errors;
  }
  if (fifoOn_) rxActivityNs_ = Now();
  timeoutPending_ = false;
  return rbr_;
}

void Uart16550::WriteThr(uint8_t value) {
  threPending_ = false;
  if (txCount_ < TxCapacity()) {
    tx_[(txHead_ + txCount_) % kFifoSize] = value;
    ++txCount_;
  }  // a full FIFO loses the character, as the chip does
}

void Uart16550::SendAtOnce(uint8_t value) {
  if (line_->TxRoom() == 0) {
    WriteThr(value);
    return Settle();
  }
  line_->Send(value);
  threPending_ = true;
  // What the line holds may have reached its mark: its CTS is looked at again.
  RefreshLineInputs();
  UpdateModemStatus();
  // A line that changed while sending (it hung up) has told the chip: the receiver's steps too.
  if (lineRxPending_ || rxCount_ > 0) return Settle();
  dueNs_ = lookFromNs_ = INT64_MAX;  // unpaced
  // The other causes are as they were: the transmitter's is new, a modem input may have moved.
  ShowInterrupt(uint8_t(causes_ | kIerThre | ((msr_ & kMsrDeltas) ? kIerModem : 0)));
}

void Uart16550::WriteFcr(uint8_t value) {
  bool enable = value & kFcrEnable;
  if (enable != fifoOn_) {
    // Switching between FIFO and character mode empties both FIFOs.
    ClearRx();
    ClearTx();
    fifoOn_ = enable;
    iirFifo_ = !enable ? 0 : variant_ == Variant::k16550A ? kIirFifo : 0x80;
    triggerLevel_ = 1;  // character mode interrupts on every character
  }
  if (!enable) return;  // the other bits are only taken with the enable bit set
  if (value & kFcrClearRx) ClearRx();
  if (value & kFcrClearTx) ClearTx();
  triggerLevel_ = kTriggerLevels[value >> 6];
}

void Uart16550::WriteLcr(uint8_t value) {
  bool breakStarts = (value & kLcrBreak) && !(lcr_ & kLcrBreak);
  lcr_ = value;
  charNs_ = ComputeCharTimeNs();
  if (breakStarts && Loopback()) PushRx(0, kLsrBi);
  if ((lcr_ & kLcrDlab) || !line_ || Loopback()) return;
  if (!toldLine_ || toldDivisor_ != divisor_ || toldLcr_ != lcr_) {
    toldLine_ = true;
    toldDivisor_ = divisor_;
    toldLcr_ = lcr_;
    line_->SetLineControl(divisor_, lcr_);
  }
}

void Uart16550::WriteMcr(uint8_t value) {
  bool wasLoop = Loopback();
  mcr_ = value & 0x1F;
  TellLineOutputs();
  if (wasLoop && !Loopback() && line_ &&
      (!toldLine_ || toldDivisor_ != divisor_ || toldLcr_ != lcr_)) {
    WriteLcr(lcr_);  // settings made in loopback reach the line now
  }
  // Loopback switches the modem inputs and reconnects the receiver: look at the line again.
  if (Loopback() != wasLoop) lineRxPending_ = true;
  UpdateModemStatus();
}

void Uart16550::TellLineOutputs() {
  // In loopback the output pins are held inactive; the outputs feed the inputs inside.
  uint8_t outputs = Loopback() ? 0 : (mcr_ & 0x0F);
  if (outputs == lineOutputs_) return;
  lineOutputs_ = outputs;
  if (line_) line_->SetModemOutputs(outputs);
}

uint8_t Uart16550::ReceiverStatus() const {
  uint8_t value = kLsrDr;
  if (fifoOn_) {
    for (int i = 0; i < rxCount_; ++i) {
      if (rx_[(rxHead_ + i) % kFifoSize].errors) value |= kLsrFifoError;
    }
  }
  return value;
}

// ---- Time and the wire ----

void Uart16550::LineChanged() {
  nowValid_ = false;
  Sync();
}

int64_t Uart16550::Now() {
  if (!nowValid_) {
    now_ = NowNs();
    nowValid_ = true;
  }
  return now_;
}

void Uart16550::RefreshLineInputs() {
  lineInputs_ = line_ ? uint8_t(line_->ModemInputs() & 0xF0) : 0;
}

void Uart16550::Sync() {
  lineRxPending_ = true;
  RefreshLineInputs();
  UpdateModemStatus();
  Settle();
}

// Kept out of the accesses, which mostly find nothing due.
[[gnu::noinline]] void Uart16550::SettleIfDue() {
  if (paced_ || Now() >= dueNs_) Settle();
}

void Uart16550::Settle() {
  // Most accesses change one thing: a step runs only when it may have work.
  if (txCount_ > 0 || tsrBusy_ || paced_) AdvanceTransmitter();
  if (lineRxPending_) FillReceiver();  // rxWaitingForWire_ is only ever set while pending
  if (rxCount_ > 0) UpdateTimeout();
  ComputeDue();
  UpdateInterrupt();
}

void Uart16550::ComputeDue() {
  int64_t due = INT64_MAX;
  if (tsrBusy_) due = tsrEndNs_;
  if (rxWaitingForWire_) due = std::min(due, rxWireFreeNs_);
  if (fifoOn_ && rxCount_ > 0 && !timeoutPending_) {
    due = std::min(due, rxActivityNs_ + RxTimeoutNs());
  }
  dueNs_ = due;
  lookFromNs_ = paced_ ? INT64_MIN : due;
}

bool Uart16550::TxWireHasRoom() {
  // Looped back, or with nothing connected, the bits leave the chip whatever happens.
  return Loopback() || !line_ || line_->TxRoom() > 0;
}

void Uart16550::PutOnWire(uint8_t byte) {
  if (Loopback()) {
    PushRx(byte, 0);
  } else if (line_) {
    line_->Send(byte);
  }
}

void Uart16550::AdvanceTransmitter() {
  const bool hadData = txCount_ > 0;
  bool sent = false;
  while (true) {
    if (tsrBusy_) {
      if (Now() < tsrEndNs_) break;
      tsrBusy_ = false;
      PutOnWire(tsr_);
      sent = true;
    }
    if (txCount_ == 0) break;
    const uint8_t byte = tx_[txHead_];
    txHead_ = (txHead_ + 1) % kFifoSize;
    --txCount_;
    if (!paced_ && TxWireHasRoom()) {
      PutOnWire(byte);
      sent = true;
      continue;
    }
    // One character time in the shift register. Paced, a character waiting since the last
    // look starts when the wire became free; on a full line, no earlier than now. A character
    // written in answer to a transmitter interrupt the program served late starts when the
    // wire became free too, as it would have with the interrupt served at once: a busy host
    // costs the line no speed. What it catches up is a FIFO's worth at most.
    const int64_t earliest = txOwed_ ? Now() - kFifoSize * charNs_ : paced_ ? lastSyncNs_ : Now();
    const int64_t start = std::max(tsrEndNs_, earliest);
    txOwed_ = txCount_ == 0 && (ier_ & kIerThre);
    tsr_ = byte;
    tsrBusy_ = true;
    tsrEndNs_ = start + charNs_;
  }
  if (paced_) lastSyncNs_ = Now();
  if (hadData && txCount_ == 0) threPending_ = true;
  // What the line holds may have reached its mark: its CTS is looked at again.
  if (sent && line_ && !Loopback()) {
    RefreshLineInputs();
    UpdateModemStatus();
  }
}

int64_t Uart16550::RxTimeoutNs() const {
  const bool lineEmpty = rxWireIdle_ || lineDrained_;
  return rxFromLine_ && lineEmpty && !paced_ ? 0 : kFifoTimeoutChars * charNs_;
}

void Uart16550::FillReceiver() {
  rxWaitingForWire_ = false;
  // In loopback the receiver input is disconnected.
  if (!lineRxPending_ || !line_ || Loopback()) return;
  const int64_t charNs = charNs_;
  bool caughtUp = false, took = false;
  lineDrained_ = false;
  while (rxCount_ < RxCapacity()) {
    if (!rxWireIdle_) {
      if (!caughtUp) {
        caughtUp = true;
        // After a pause the wire may deliver at most a FIFO's worth back to back.
        rxWireFreeNs_ = std::max(rxWireFreeNs_, Now() - charNs * kFifoSize);
      }
      if (rxWireFreeNs_ > Now()) {
        rxWaitingForWire_ = true;
        lineDrained_ = !line_->MayHoldReceived();
        break;
      }
    }
    uint8_t byte, errors;
    if (!line_->Receive(byte, errors)) {
      rxWireIdle_ = true;
      lineRxPending_ = false;
      break;
    }
    if (rxWireIdle_) {
      caughtUp = true;
      rxWireFreeNs_ = Now();
      rxWireIdle_ = false;
    }
    rxWireFreeNs_ += charNs;
    took = true;
    PushRx(byte, errors & (kLsrPe | kLsrFe | kLsrBi));
    rxFromLine_ = true;
  }
  if (!took) return;
  // Taking what the peer sent before it went may end the call.
  RefreshLineInputs();
  UpdateModemStatus();
}

void Uart16550::ReceiveWire(uint8_t byte, uint8_t errors) {
  nowValid_ = false;
  PushRx(byte, errors & (kLsrPe | kLsrFe | kLsrBi));
  ComputeDue();
  UpdateInterrupt();
}

void Uart16550::PushRx(uint8_t byte, uint8_t errors) {
  rxActivityNs_ = Now();
  rxFromLine_ = false;
  timeoutPending_ = false;
  if (rxCount_ >= RxCapacity()) {
    lsrErrors_ |= kLsrOe;
    if (!fifoOn_) {
      // Character mode: the new character overwrites the unread one.
      rx_[rxHead_] = {byte, errors};
      lsrErrors_ |= errors;
    }
    return;  // FIFO mode: the character in the shift register is lost
  }
  rx_[(rxHead_ + rxCount_) % kFifoSize] = {byte, errors};
  ++rxCount_;
  if (!fifoOn_ || rxCount_ == 1) lsrErrors_ |= errors;
}

void Uart16550::ClearRx() {
  rxHead_ = 0;
  rxCount_ = 0;
  timeoutPending_ = false;
}

void Uart16550::ClearTx() {
  bool hadData = txCount_ > 0;
  txHead_ = 0;
  txCount_ = 0;
  txOwed_ = false;
  if (hadData) threPending_ = true;
}

void Uart16550::UpdateModemStatus() {
  uint8_t inputs;
  if (Loopback()) {
    // DTR to DSR, RTS to CTS, OUT1 to RI, OUT2 to DCD.
    inputs = uint8_t(((mcr_ & kMcrDtr) ? kMsrDsr : 0) | ((mcr_ & kMcrRts) ? kMsrCts : 0) |
                     ((mcr_ & kMcrOut1) ? kMsrRi : 0) | ((mcr_ & kMcrOut2) ? kMsrDcd : 0));
  } else {
    inputs = lineInputs_;
  }
  uint8_t changed = uint8_t((msr_ & 0xF0) ^ inputs);
  if (!changed) return;
  uint8_t deltas = msr_ & kMsrDeltas;
  if (changed & kMsrCts) deltas |= kMsrDcts;
  if (changed & kMsrDsr) deltas |= kMsrDdsr;
  if ((changed & kMsrRi) && !(inputs & kMsrRi)) deltas |= kMsrTeri;  // trailing edge only
  if (changed & kMsrDcd) deltas |= kMsrDdcd;
  msr_ = uint8_t(inputs | deltas);
}

void Uart16550::UpdateTimeout() {
  if (!fifoOn_ || rxCount_ == 0 || timeoutPending_) return;
  if (Now() - rxActivityNs_ >= RxTimeoutNs()) timeoutPending_ = true;
}

void Uart16550::UpdateInterrupt() {
  // The received-data bit stands for the character timeout too, which ranks below the data.
  ShowInterrupt(uint8_t(((lsrErrors_ & kLsrErrors) ? kIerLineStatus : 0) |
                        ((rxCount_ >= triggerLevel_ || timeoutPending_) ? kIerRxData : 0) |
                        (threPending_ ? kIerThre : 0) | ((msr_ & kMsrDeltas) ? kIerModem : 0)));
}

void Uart16550::DriveIrq(bool out) {
  irqOut_ = out;
  if (irq_) irq_->Drive(out);
}

// ---- Idle point ----

void Uart16550::PreparePoll(std::vector<pollfd>& /*fds*/, int64_t& timeoutUs) {
  if (dueNs_ == INT64_MAX) return;
  int64_t waitUs = std::max<int64_t>(0, (dueNs_ - NowNs() + 999) / 1000);
  timeoutUs = std::min(timeoutUs, waitUs);
}

void Uart16550::Service(std::span<const pollfd> /*fds*/) {
  nowValid_ = false;
  Sync();
}

}  // namespace pc
