// The resident FOSSIL driver's ports: its buffers, flow control and the UART it owns. The
// interrupt side and the int 14h functions share a port's state; the functions change it only
// with interrupts disabled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pc/machine.h"

namespace pc::fossil {

// A byte ring of fixed capacity.
class Ring {
 public:
  void Reset(size_t capacity) {
    data_.assign(capacity, 0);
    head_ = count_ = 0;
  }
  void Clear() { head_ = count_ = 0; }
  size_t size() const { return data_.size(); }
  size_t count() const { return count_; }
  size_t free() const { return data_.size() - count_; }
  bool empty() const { return count_ == 0; }
  bool full() const { return count_ == data_.size(); }
  uint8_t front() const { return data_[head_]; }
  void Put(uint8_t c) {
    data_[(head_ + count_) % data_.size()] = c;
    ++count_;
  }
  uint8_t Take() {
    uint8_t c = data_[head_];
    head_ = (head_ + 1) % data_.size();
    --count_;
    return c;
  }

 private:
  std::vector<uint8_t> data_;
  size_t head_ = 0, count_ = 0;
};

// Flow-control bits of function 0Fh.
constexpr uint8_t kFlowXonTransmit = 0x01;  // obey XOFF/XON from the remote
constexpr uint8_t kFlowRtsCts = 0x02;
constexpr uint8_t kFlowXonReceive = 0x08;  // send XOFF/XON as the receive buffer fills
constexpr uint8_t kXon = 0x11, kXoff = 0x13;

struct Port {
  uint16_t base = 0;
  int irq = 0;
  bool active = false;  // initialized by 04h: the driver owns the UART
  bool fifo = false;    // the UART's FIFO is on
  Ring rx, tx;
  uint8_t flow = 0;  // 0Fh bits
  uint8_t mcr = 0;   // what the driver last wrote to the modem control register
  bool xoffReceived = false;
  bool xoffSent = false;
  bool rtsHeld = false;  // RTS is down because the receive buffer filled
  bool lost = false;     // input was lost since the last status
  uint8_t flowChar = 0;  // XON or XOFF to send ahead of the buffer, 0 none
};

// The driver's ports by FOSSIL port number.
std::vector<Port>& Ports();
// Forgets every port and IRQ hook without touching the hardware (a new machine).
void Reset();

// Takes the UART over: IRQ hooked, FIFO on, interrupts enabled, DTR and RTS raised; both
// buffers empty, flow control off.
void Activate(Port& p, size_t rxSize, size_t txSize);
// Lets what the transmit buffer holds go out while the carrier lasts (two seconds at most),
// then silences the UART's interrupts and gives its IRQ back. DTR stays as it is.
void Deactivate(Port& p);

// Moves output into the UART while it has room and flow control allows. Interrupts disabled.
void Kick(Port& p);
// After input was taken: releases RTS and owes an XON once the buffer has emptied enough.
void InputTaken(Port& p);
void SetModemControl(Port& p, uint8_t mcr);
bool Carrier(Port& p);

// The status word of 00h, 01h and 03h: AH line, AL modem.
uint16_t Status(Port& p);

}  // namespace pc::fossil
