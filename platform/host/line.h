// A COM port's line on the host: the serial side of the virtual PC's UART.
//
// A line is a byte stream on one or two descriptors (a socket, stdin/stdout, a pty master, a
// tty), served from the virtual PC's idle point. Received bytes wait in a host-side buffer
// until the UART takes them; while that buffer is full the line stops reading, so the peer is
// held back by the host's own flow control and nothing is lost. Output waits in a host-side
// buffer until the descriptor takes it. What the line holds beyond the UART (that buffer and
// what the kernel has not yet sent on, or the peer not yet read) is kept small, as on a real
// line, so that flushes and flow control reach the output: from its full mark (a few KiB, on
// a paced line about 100 ms of line time) until it has drained to half of it, the line holds
// CTS off, as a modem with a full buffer does, and the UART sends what it still gets at the
// programmed speed. The descriptors are polled for writing only while output is waiting.
//
// On a socket or a stream the modem inputs CTS, DSR and DCD are "connected": on while the
// peer is there, off once it has gone and everything it sent before has been taken. Dropping
// DTR hangs the call up (the socket is shut down and closed; the line stays without carrier),
// as a modem set to hang up on DTR does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/caller_keys.h"
#include "platform/host/caller_utf8.h"
#include "platform/host/charset_probe.h"
#include "platform/host/line_telnet.h"
#include "platform/host/wiring.h"
#include "platform/pc/clock.h"
#include "platform/pc/uart16550.h"

namespace host {

class Line : public pc::SerialLine, public pc::IdleSource, public Telnet::Sink {
 public:
  enum class Protocol { kRaw, kTelnet, kTelnetNegotiate };

  // Serves readFd and writeFd (they may be the same descriptor). With ownFds the line
  // closes them when it is destroyed.
  Line(int readFd, int writeFd, bool ownFds, Protocol protocol);
  ~Line() override;
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // pc::SerialLine
  size_t TxRoom() override;
  void Send(uint8_t byte) override;
  bool Receive(uint8_t& byte, uint8_t& errors) override;
  bool MayHoldReceived() override { return RxWaiting() > 0; }
  uint8_t ModemInputs() override;
  void SetModemOutputs(uint8_t mcr) override;
  void SetLineControl(uint16_t divisor, uint8_t lcr) override;
  void SetPacing(bool paced) override;
  bool Holding() const override { return full_ && Sending(); }

  // pc::IdleSource
  void PreparePoll(std::vector<pollfd>& fds, int64_t& timeoutUs) override;
  void Service(std::span<const pollfd> fds) override;

  // The call is up (carrier).
  virtual bool Carrier() const;
  // The caller's terminal has hung up (a pty whose other side was closed), which its program
  // would hear of as the hangup signal; it stays so.
  virtual bool TerminalHungUp() const { return false; }
  // Ends the call: the descriptors are shut down and closed, buffers dropped, no carrier.
  virtual void HangUp();
  // Before the call is hung up or the descriptors close: what waits here is written, and the
  // line waits until the caller (or the host in between) has taken what the kernel still
  // holds for them, so that a caller who reads gets every character the line has taken. It
  // gives up once nothing has moved for half a second, after 10 s in all, or at a signal.
  void HandOver();
  // The speed and framing the host device has now as a divisor and line control byte (a
  // tty); false when the line has none of its own.
  virtual bool HostSettings(uint16_t& /*divisor*/, uint8_t& /*lcr*/) const { return false; }

  // Hands the caller's bytes to the receiver as they came, without rewriting their keys.
  void SetRawKeys(bool raw) { rawKeys_ = raw; }
  // The caller's terminal speaks UTF-8 (see caller_utf8.h); CP437 otherwise.
  void SetUtf8(bool utf8) { utf8_ = utf8; }
  bool utf8() const { return utf8_; }
  // Asks the caller's terminal whether it speaks UTF-8 (see charset_probe.h), waiting for the
  // answer at most CharsetProbe::kWaitUs on `clock`, and sets the line to what it found.
  // What the caller typed meanwhile goes to the receiver.
  void ProbeCharset(pc::Clock& clock);

  size_t RxWaiting() const { return rx_.size() - rxHead_; }
  size_t TxWaiting() const { return tx_.size() - txHead_ + toTelnet_.size(); }
  // Output the line holds: waiting here, and in the kernel as last looked at.
  size_t TxHeld() const { return TxWaiting() + kernelQueued_; }
  // What the line holds at most before it holds CTS off.
  size_t FullMark() const { return fullMark_; }
  bool hungUp() const { return state_ == State::kHungUp; }

  // Host-side buffer limits.
  static constexpr size_t kRxLimit = 16 * 1024;  // the receiver takes them at line speed
  static constexpr size_t kTxLimit = 64 * 1024;  // room reported while output goes nowhere
  static constexpr size_t kTxFullMark = 4 * 1024;

 protected:
  enum class State { kUp, kHungUp };

  // Bytes read from the descriptor, before the receiver gets them.
  virtual void Incoming(const uint8_t* data, size_t size);
  // The peer sends no more (end of file, a reset): once what it sent has been taken, the
  // carrier drops. Output still goes out while the descriptor takes it (a pipe's reader, a
  // half-closed socket).
  virtual void InputEnded();
  // The descriptor takes no more output (EPIPE, a reset): it is dropped from now on.
  virtual void OutputFailed();
  bool Sending() const { return state_ == State::kUp && !outputFailed_; }
  // Forgets output not yet written.
  void DropOutput();
  // DTR went from on to off: what the line has already taken goes out as far as the
  // descriptor takes it at once (those characters have left the UART), then the call is hung
  // up.
  virtual void DtrDropped();
  // A break starts on the line (LCR bit 6 set).
  virtual void BreakStarts();
  virtual void BreakEnds() {}

  // errors: LSR PE, FE or BI bits the character came with.
  void QueueRx(uint8_t byte, uint8_t errors = 0);
  void CloseFds();
  bool Reading() const;
  // Output the kernel holds that the other side has not taken yet, as far as it can tell.
  virtual size_t Untaken();
  // When output was last passed to the descriptor (real microseconds; 0: never).
  int64_t lastWriteUs() const { return lastWriteUs_; }

  State state_ = State::kUp;
  bool inputEnded_ = false, outputFailed_ = false;
  int readFd_, writeFd_;
  bool ownFds_;
  std::unique_ptr<Telnet> telnet_;

 private:
  // Telnet::Sink
  void TelnetData(const uint8_t* data, size_t size) override;
  void TelnetWire(const char* data, size_t size) override;
  void TelnetBreak() override;

  void ReadSome();
  // The caller's bytes, their keys rewritten unless raw, on their way to the receiver.
  void Received(const uint8_t* data, size_t size);
  void PassHeldKeys();
  // Puts the data waiting for the telnet protocol into its wire form, behind what is there.
  void EncodeForTelnet();
  void WriteSome();
  void Compact();
  // Looks at what the kernel holds of the output again, and whether the line is full; after
  // a write (drained: output has just moved on) the next look comes soon again.
  void LookAtKernelQueue(bool drained);
  void UpdateFull();
  // Sets the full mark for the pacing and speed as they are now.
  void SetFullMark();

  bool readIsSocket_, writeIsSocket_;
  std::vector<uint16_t> rx_;  // character in the low byte, its LSR error bits in the high
  size_t rxHead_ = 0;
  CallerKeys keys_;
  bool rawKeys_ = false;
  bool utf8_ = false;
  Utf8ToCaller toCaller_;
  Utf8FromCaller fromCaller_;
  std::vector<uint8_t> decoded_;   // the caller's last bytes as CP437
  CharsetProbe* probe_ = nullptr;  // takes the caller's bytes while it asks
  // What keys_ gave for the last bytes, on its way to rx_.
  std::vector<uint8_t> keyed_;
  std::vector<uint8_t> tx_;  // in wire form
  size_t txHead_ = 0;
  std::vector<uint8_t> toTelnet_;  // sent by the UART, not yet in telnet form
  bool dtr_ = true;                // the host left the call up with DTR on
  bool break_ = false;
  unsigned long queueRequest_ = 0;    // the ioctl that tells what the kernel holds; 0: none
  unsigned long untakenRequest_ = 0;  // the one that tells what the other side has not taken
  size_t kernelQueued_ = 0;
  int64_t recheckUs_ = 0;  // how soon to look at the kernel's queue again while full
  int64_t lastWriteUs_ = 0;
  bool full_ = false;
  bool paced_ = false;
  uint16_t divisor_ = 1;
  size_t fullMark_ = kTxFullMark;
  int readIndex_ = -1, writeIndex_ = -1;  // this line's entries in the last poll
};

// Builds the line one DELKOR_COMn value describes; `name` (the variable) heads every message.
// listen: waits until a caller has connected. On failure returns null and one line in `error`.
std::unique_ptr<Line> OpenLine(const std::string& name, const LineWiring& wiring,
                               std::string& error);

}  // namespace host
