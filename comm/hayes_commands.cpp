// Sending commands to the modem, and the escape sequence back to command mode.
#include <string>

#include "comm/hayes.h"
#include "comm/port_operations.h"
#include "comm/port_ops.h"

void ModemSendText(ModemRecord* m, const PString<255>& text) {
  ComPort* port = m->Port;
  if (m->QuietTicks != 0) {  // the modem takes a command only after a moment of quiet
    EventTimer quiet;
    StartTimer(quiet, m->QuietTicks);
    while (!TimerDoneOrAborted(port, quiet)) ComReleaseTimeSlice();
    if (LastComError == kComAborted) {
      RaiseError(port, kComAborted + kComReported);
      return;
    }
  }
  PString<255> out = text;
  if ((m->CommandFlags & kCmdEnd) && out.view().find('\r') == std::string_view::npos &&
      out.size() < 255)
    out += char(m->CommandEnd);
  for (char c : out.view()) {
    DelayMs(kModemCharPauseMs);
    PortOps.WriteChar(port, uint8_t(c));
  }
}

void ModemExchange(ModemRecord* m, const PString<255>& text) {
  FlushInput(m->Port);
  ModemSendText(m, text);
  if (LastComError == kComOk && m->AwaitResponse)
    ModemProcessResponse(m, (m->CommandFlags & kCmdLongTimeout) ? m->LongTimeout : m->ShortTimeout);
  m->CommandFlags = 0;
}

void ModemCommand(ModemRecord* m, int code, int parameter) {
  std::string_view text;
  uint8_t flags = 0;
  if (!FindModemCommand(m->CommandTable, code, text, flags)) {
    RaiseError(m->Port, kModemNoSuchCommand + kComReported);
    return;
  }
  m->WorkText = text;
  m->CommandFlags = flags;
  if (flags & kCmdPrefix) m->WorkText = m->Prefix + text;
  if (parameter >= 0) m->WorkText += std::to_string(parameter);
  ModemExchange(m, m->WorkText);
}

// The modem takes "+++" as the escape only with a guard time of quiet before and after it. Its
// answer is read when the escape has come back (the far end echoing it); the escape's own
// exchange does not wait for one.
void ModemEscape(ModemRecord* m) {
  const bool awaitResponse = m->AwaitResponse;
  m->AwaitResponse = false;
  std::string_view text;
  uint8_t flags = 0;
  if (!FindModemCommand(m->CommandTable, kCmdEscape, text, flags)) {
    RaiseError(m->Port, kModemNoSuchCommand + kComReported);
    m->AwaitResponse = awaitResponse;
    return;
  }
  m->WorkText = text;
  DelayTicks(kModemEscapeGuardTicks);
  ModemExchange(m, m->WorkText);
  DelayTicks(kModemEscapeGuardTicks);
  WaitForText(m->Port, m->WorkText, m->QuietTicks);
  ModemProcessResponse(m, m->QuietTicks);
  m->AwaitResponse = awaitResponse;
}
