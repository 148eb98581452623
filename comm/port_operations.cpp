// The port operations over the installed driver. Timed waits poll their condition and the
// timer in turn and give the time slice away between polls, so a waiting port costs the
// machine nothing until input arrives, the line drains or the clock ticks.
#include "comm/port_operations.h"

#include "comm/port_ops.h"
#include "comm/text_routines.h"

ComEchoHook EchoHook = NoEcho;
void NoEcho(ComPort*, uint8_t) {}

namespace {

// Polls `ready` and the timer in turn. Returns 0 when ready, else the status the timer or the
// abort check left (2923 or 2926).
template <class Ready>
uint16_t WaitUntil(ComPort* port, const EventTimer& timer, Ready ready) {
  for (;;) {
    if (ready()) return kComOk;
    if (TimerDoneOrAborted(port, timer)) return LastComError;
    ComReleaseTimeSlice();
  }
}

bool IsWaitEnd(uint16_t status) {
  return status % kComReported == kComTimeout || status % kComReported == kComAborted;
}

// Reports a wait that ran out or was aborted as the port's error.
void ReportWaitEnd(ComPort* port) {
  if (IsWaitEnd(LastComError)) RaiseError(port, LastComError % kComReported + kComReported);
}

uint8_t UpperChar(uint8_t c) {
  return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c;
}

// Shortens an item that a terminator ended, unless the terminator is to be kept.
void DropTerminator(ComPort* port, PString<255>& text, bool byTerminator) {
  if (byTerminator && !(port->Options & OptKeepTerminator)) text.resize(text.size() - 1);
}

// Adds c, the i-th character of an item; true when the item is complete: ended by a
// terminator or by its length, or too long (the read then fails with kComItemTooLong).
bool ItemComplete(ComPort* port, PString<255>& text, uint8_t c, size_t i, uint8_t maxLength,
                  const CharSet& terminators) {
  text += char(c);
  const bool byTerminator = terminators.Has(c);
  if (byTerminator || (maxLength != 0 && i >= maxLength)) {
    DropTerminator(port, text, byTerminator);
    return true;
  }
  if (i == 255) {
    RaiseError(port, kComItemTooLong + kComReported);
    return true;
  }
  return false;
}

}  // namespace

void ComReleaseTimeSlice() {
  pc::Regs r;
  r.ax = 0x1000;
  pc::Intr(0x15, r);
  r = pc::Regs();
  r.ax = 0x1680;
  pc::Intr(0x2F, r);
}

void SetPortOptions(ComPort* port, uint16_t bits) {
  port->Options |= uint16_t(bits & ~OptSecondPic);
}

void ClearPortOptions(ComPort* port, uint16_t bits) {
  port->Options &= uint16_t(~(bits & ~OptSecondPic));
}

bool PortOptionsOn(ComPort* port, uint16_t bits) {
  return (port->Options & bits) == bits;
}

void SetDtr(ComPort* port, bool on) {
  PortOps.SetControlLines(port, on, port->McrShadow & 0x02);
}

void SetRts(ComPort* port, bool on) {
  PortOps.SetControlLines(port, port->McrShadow & 0x01, on);
}

void HwFlowOn(ComPort* port, uint16_t fullMark, uint16_t resumeMark, uint16_t options) {
  PortOps.SetHwFlow(port, true, fullMark, resumeMark, options);
}

namespace {

// The modem status as the driver last saw it, kept in the port's shadow too.
uint8_t ReadModemStatus(ComPort* port) {
  pc::InterruptGuard noInterrupts;
  const uint8_t status = PortOps.PollModemStatus(port);
  if (port != nullptr) port->MsrShadow = status;  // the null driver serves calls without a port
  return status;
}

}  // namespace

uint8_t CheckModemStatus(ComPort* port, uint8_t keepMask) {
  const uint8_t status = ReadModemStatus(port);
  if (port == nullptr) return status;
  pc::InterruptGuard noInterrupts;
  port->MsrShadow &= keepMask;
  return status;
}

// Keeping every bit of the shadow, the carrier test only reads the status.
bool CarrierPresent(ComPort* port) {
  return ReadModemStatus(port) & 0x80;
}

bool TransmitterEmpty(ComPort* port) {
  port->LsrShadow = PortOps.PollLineStatus(port);
  return port->LsrShadow & 0x40;
}

void FlushInput(ComPort* port) {
  PortOps.FlushBuffers(port, true, false);
}
void FlushOutput(ComPort* port) {
  PortOps.FlushBuffers(port, false, true);
}

uint16_t RxCount(ComPort* port) {
  uint16_t rxFree = 0, txFree = 0, rxUsed = 0, txUsed = 0;
  PortOps.QueryBuffers(port, rxFree, txFree, rxUsed, txUsed);
  return rxUsed;
}

bool TimerDoneOrAborted(ComPort* port, const EventTimer& timer) {
  if (TimerExpired(timer)) {
    LastComError = kComTimeout;
    return true;
  }
  if (port->AbortCheck != nullptr && port->AbortCheck()) {
    LastComError = kComAborted;
    return true;
  }
  return false;
}

void ReadCharTimed(ComPort* port, uint8_t& c, uint16_t timeout) {
  LastComError = kComOk;
  c = 0xFF;
  if (PortOps.RxWaiting(port)) {
    PortOps.ReadChar(port, c);
    return;
  }
  EventTimer timer;
  StartTimer(timer, timeout);
  if (WaitUntil(port, timer, [&] { return PortOps.RxWaiting(port); }) != kComOk) {
    ReportWaitEnd(port);
    return;
  }
  PortOps.ReadChar(port, c);
}

void PeekAheadTimed(ComPort* port, uint8_t& c, uint16_t position, uint16_t timeout) {
  LastComError = kComOk;
  auto ready = [&] { return position == 1 ? PortOps.RxWaiting(port) : RxCount(port) >= position; };
  if (ready()) {
    PortOps.PeekAhead(port, c, position);
    return;
  }
  EventTimer timer;
  StartTimer(timer, timeout);
  if (WaitUntil(port, timer, ready) == kComOk)
    PortOps.PeekAhead(port, c, position);
  else
    ReportWaitEnd(port);
}

void DrainOutput(ComPort* port, uint16_t timeout) {
  LastComError = kComOk;
  EventTimer timer;
  StartTimer(timer, timeout);
  while (LastComError == kComOk && port->OutCount != 0 && !TimerDoneOrAborted(port, timer))
    ComReleaseTimeSlice();
  ReportWaitEnd(port);
}

bool ItemWaiting(ComPort* port, uint16_t maxLength, CharSet terminators) {
  if (!port->LookAhead) {
    RaiseError(port, kComNoLookAhead + kComReported);
    return false;
  }
  const uint16_t n = RxCount(port);
  if (maxLength > 0 && maxLength <= n) return true;
  if (terminators.Empty()) return false;
  if (port->Options & OptIgnoreCase) AddOtherCase(terminators);
  for (uint16_t i = 1; i <= n; ++i) {
    uint8_t c = 0;
    PortOps.PeekAhead(port, c, i);
    if (terminators.Has(c)) return true;
  }
  return false;
}

void ReadItemNow(ComPort* port, PString<255>& text, uint8_t maxLength, CharSet terminators) {
  LastComError = kComOk;
  text.clear();
  if (maxLength == 0 && terminators.Empty()) {
    RaiseError(port, kComBadArgument + kComReported);
    return;
  }
  if (!terminators.Empty() && (port->Options & OptIgnoreCase)) AddOtherCase(terminators);
  if (!(port->Options & OptPartialItems) && port->LookAhead &&
      !ItemWaiting(port, maxLength, terminators)) {
    RaiseError(port, kComNothingWaiting + kComReported);
    return;
  }
  for (size_t i = 1;; ++i) {
    if (!PortOps.RxWaiting(port)) {
      RaiseError(port, (i == 1 ? kComNothingWaiting : kComItemShort) + kComReported);
      return;
    }
    uint8_t c = 0;
    PortOps.ReadChar(port, c);
    if (LastComError != kComOk) return;  // a line error ends the item; c is not stored
    if (ItemComplete(port, text, c, i, maxLength, terminators)) return;
  }
}

void ReadItemTimed(ComPort* port, PString<255>& text, uint8_t maxLength, CharSet terminators,
                   uint16_t timeout) {
  LastComError = kComOk;
  text.clear();
  EventTimer timer;
  StartTimer(timer, timeout);
  if (!terminators.Empty() && (port->Options & OptIgnoreCase)) AddOtherCase(terminators);

  if (port->LookAhead) {
    const uint16_t waited =
        WaitUntil(port, timer, [&] { return ItemWaiting(port, maxLength, terminators); });
    if (waited != kComOk && !(port->Options & OptPartialItems)) {
      RaiseError(port, waited + kComReported);
      return;
    }
    ReadItemNow(port, text, maxLength, terminators);
    const uint16_t read = LastComError % kComReported;
    if (waited != kComOk && (read == kComOk || read == kComNothingWaiting || read == kComItemShort))
      RaiseError(port, waited + kComReported);
    return;
  }

  // Without look-ahead the item is read one character at a time, each within the timeout.
  for (size_t i = 1;; ++i) {
    uint8_t c = 0;
    ReadCharTimed(port, c, timeout);
    if (LastComError != kComOk) {
      if (LastComError % kComReported == kComNothingWaiting)
        RaiseError(port, kComItemShort + kComReported);
      return;
    }
    if (ItemComplete(port, text, c, i, maxLength, terminators)) return;
  }
}

void WaitForText(ComPort* port, const PString<255>& text, uint16_t timeout) {
  LastComError = kComOk;
  const bool ignoreCase = port->Options & OptIgnoreCase;
  const PString<255> wanted = ignoreCase ? UpperText(text) : text;
  if (wanted.empty()) return;  // nothing to wait for: found at once
  EventTimer timer;
  StartTimer(timer, timeout);
  size_t matched = 0;
  for (;;) {
    const bool waiting = PortOps.RxWaiting(port);
    if (waiting) {
      uint8_t c = 0;
      PortOps.ReadChar(port, c);
      EchoHook(port, c);
      ++matched;
      if (ignoreCase) c = UpperChar(c);
      if (c == uint8_t(wanted[matched - 1])) {
        if (matched == wanted.size()) return;
      } else {
        matched = c == uint8_t(wanted[0]) ? 1 : 0;
      }
    }
    if (LastComError != kComOk || TimerDoneOrAborted(port, timer)) break;
    if (!waiting) ComReleaseTimeSlice();
  }
  ReportWaitEnd(port);
}

void AddOtherCase(CharSet& set) {
  const CharSet given = set;  // the upward step looks only at what was given
  for (int c = 64; c <= 96; ++c)
    if (given.Has(uint8_t(c))) set.Add(uint8_t(c + 32));
  for (int c = 96; c <= 128; ++c)
    if (set.Has(uint8_t(c))) set.Add(uint8_t(c - 32));
}
