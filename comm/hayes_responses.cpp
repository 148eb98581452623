// Reading the modem's answer past the echo of the command, and classifying it.
#include "comm/hayes.h"
#include "comm/port_operations.h"
#include "comm/port_ops.h"

namespace {

CharSet Ending(uint8_t c) {
  CharSet set;
  set.Add(c);
  return set;
}

bool Failed() {
  return LastComError != kComOk;
}

// A line that holds nothing but its line break.
bool OnlyLineBreak(const ModemRecord* m, const PString<255>& line) {
  const std::string_view v = line.view();
  return v == std::string_view("\r") ||
         (v.size() == 2 && v[0] == '\r' && uint8_t(v[1]) == m->LineEnd);
}

// Pre: the CR that starts a verbal answer has just been read.
void ReadVerbal(ModemRecord* m, PString<255>& text, uint16_t timeout) {
  m->VerbalResponse = true;
  const CharSet lineEnd = Ending(m->LineEnd);
  PString<255> line;
  ReadItemTimed(m->Port, line, 0, lineEnd, timeout);  // the rest of the leading line break
  if (Failed()) return;
  ReadItemTimed(m->Port, line, 0, lineEnd, timeout);
  if (Failed()) return;
  if (OnlyLineBreak(m, line)) {
    ReadItemTimed(m->Port, line, 0, lineEnd, timeout);
    if (Failed()) return;
  }
  text = TrimBlanks(line);
}

// Pre: the first digit of a numeric answer has just been read.
void ReadNumeric(ModemRecord* m, uint8_t digit, int& code, uint16_t timeout) {
  m->VerbalResponse = false;
  ReadItemTimed(m->Port, m->WorkText, 0, Ending(m->ResponseEnd), timeout);
  if (Failed()) return;
  PString<255> number;
  number += char(digit);
  number += m->WorkText.view();
  int32_t value = 0;
  if (!DecimalValue(TrimBlanks(number), INT16_MAX, value)) {
    RaiseError(m->Port, kModemUnrecognised + kComReported);
    return;
  }
  code = value;
}

uint16_t StatusOf(uint8_t resultClass) {
  switch (resultClass) {
    case kResultOk:
      return kComOk;
    case kResultConnect:
      return kModemConnected;
    case kResultRing:
      return kModemRing;
    case kResultNoCarrier:
      return kModemNoCarrier;
    case kResultError:
      return kModemError;
    case kResultNoDialTone:
      return kModemNoDialTone;
    case kResultBusy:
      return kModemBusy;
    case kResultNoAnswer:
      return kModemNoAnswer;
    default:
      return kModemUnrecognised;
  }
}

// The status of a class. An answer the layer cannot place is told to the error hook, though
// the status stays below 10000; the failures of a call are reported with 10000 added.
void SetResultStatus(ComPort* port, uint8_t resultClass) {
  const uint16_t status = StatusOf(resultClass);
  if (status == kModemUnrecognised) RaiseError(port, kModemUnrecognised + kComReported);
  LastComError = status;
  switch (status) {
    case kModemNoCarrier:
    case kModemNoDialTone:
    case kModemBusy:
    case kModemNoAnswer:
    case kModemError:
      RaiseError(port, status + kComReported);
      break;
    default:
      break;
  }
}

void ClassifyVerbal(ModemRecord* m, PString<255> text) {
  text.resize(kModemResponseLimit);
  const uint8_t resultClass = MatchVerbalResponse(m->ResponseTable, text);
  if (resultClass == kResultConnect) {
    m->ConnectSpeed = ParseConnectSpeed(m, text);
    m->ErrorCorrection =
        !m->EcMarker.empty() && text.view().find(m->EcMarker.view()) != std::string_view::npos;
  }
  m->LastResponse = TrimBlanks(text);
  SetResultStatus(m->Port, resultClass);
}

void ClassifyNumeric(ModemRecord* m, int code) {
  m->LastCode = int16_t(code);
  uint8_t resultClass = kResultUnknown;
  uint16_t speedWord = 0;
  FindNumericResponse(m->CodeTable, code, resultClass, speedWord);
  if (resultClass == kResultConnect) {
    m->ConnectSpeed = SpeedWordToBps(speedWord);
    m->ErrorCorrection = speedWord & 0x0001;
  }
  SetResultStatus(m->Port, resultClass);
}

}  // namespace

void ModemReadResponse(ModemRecord* m, PString<255>& text, int& code, uint16_t timeout) {
  text.clear();
  code = -1;
  DrainOutput(m->Port, timeout);
  if (Failed()) return;
  for (;;) {
    uint8_t c = 0;
    ReadCharTimed(m->Port, c, timeout);
    if (Failed()) return;
    if (!m->Prefix.empty() && c == uint8_t(m->Prefix[0])) {  // the modem's echo of the command
      ReadItemTimed(m->Port, m->WorkText, 0, Ending(m->ResponseEnd), timeout);
      if (Failed()) return;
      continue;
    }
    if (c == m->ResponseEnd) return ReadVerbal(m, text, timeout);
    if (c >= '0' && c <= '9') return ReadNumeric(m, c, code, timeout);
    // Not an answer: what follows it is dropped too. The flush comes first, so that the
    // status it leaves does not hide the report.
    FlushInput(m->Port);
    RaiseError(m->Port, kModemUnrecognised + kComReported);
    return;
  }
}

void ModemProcessResponse(ModemRecord* m, uint16_t timeout) {
  m->LastResponse.clear();
  m->LastCode = -1;
  PString<255> text;
  int code = -1;
  ModemReadResponse(m, text, code, timeout);
  if (Failed()) return;
  if (m->VerbalResponse)
    ClassifyVerbal(m, text);
  else
    ClassifyNumeric(m, code);
}
