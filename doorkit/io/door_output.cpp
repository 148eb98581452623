#include "doorkit/io/door_output.h"

#include <algorithm>
#include <cstring>

#include "comm/comport.h"
#include "doorkit/control/door_control.h"
#include "doorkit/io/colour_codes.h"
#include "doorkit/io/door_state.h"
#include "doorkit/io/key_input.h"
#include "doorkit/io/local_ansi.h"
#include "platform/boot/diagnostics.h"
#include "platform/dos/program_end.h"
#include "platform/pc/crt.h"
#include "platform/pc/machine.h"

namespace {

constexpr char kBell = 0x07;
constexpr uint8_t kNoCarrierCode = 99;

// Whether a translation may change the text: each begins only at its own character. One
// pass, as the texts are short (a display file sends them a character at a time).
bool Translates(std::string_view text) {
  const bool pipes = doorState.pipeCodes, ats = doorState.macroCodes || doorState.atCodes;
  for (char c : text)
    if ((c == '|' && pipes) || (c == '@' && ats)) return true;
  return false;
}

// Steps shared by DoorPrint and DoorPrintLn: the carrier test and the three translations, in
// their fixed order (pipe codes, macros, @X codes), on a copy of the text.
PString<255> Translated(std::string_view text) {
  CheckCarrier();
  PString<255> copy(text);
  if (doorState.pipeCodes && copy.view().find('|') != std::string_view::npos)
    TranslatePipeCodes(copy);
  if (doorState.macroCodes && copy.view().find('@') != std::string_view::npos) ExpandMacros(copy);
  if (doorState.atCodes && copy.view().find('@') != std::string_view::npos) TranslateAtCodes(copy);
  return copy;
}

void Output(std::string_view text) {
  LocalWrite(text);
  if (doorState.localMode) return;
  for (char c : text) SendChar(c);
}

}  // namespace

void EndForLostCarrier() {
  constexpr std::string_view kText = "No carrier..., Exiting with error level 99.\r\n";
  pc::crt::WriteText(kText);
  host::SysopNotice(kText);
  dos::Halt(kNoCarrierCode);
}

void CheckCarrier() {
  if (doorState.carrierCheck && doorPort != nullptr && !CarrierPresent(doorPort))
    EndForLostCarrier();
}

// Text no translation touches is copied and sent without looking at it again.
void DoorPrint(std::string_view text) {
  if (Translates(text)) {
    Output(Translated(text).view());
    return;
  }
  DoorPrintVerbatim(text);
}

void DoorPrintVerbatim(std::string_view text) {
  CheckCarrier();
  // Cut to 255 characters as a copy into a string cuts it, in a buffer that needs no zeroing.
  char copy[PString<255>::kCapacity];
  const size_t size = std::min(text.size(), sizeof copy);
  if (size == 1) {
    copy[0] = text[0];  // a display file's character
  } else if (size > 0) {
    std::memcpy(copy, text.data(), size);
  }
  Output(std::string_view(copy, size));
}

void DoorPrintLn(std::string_view text) {
  PString<255> copy = Translated(text);
  copy += "\r\n";
  Output(copy.view());
}

void DoorNewLine() {
  DoorPrint("\r\n");
}

void LocalWrite(std::string_view text) {
  for (char c : text)
    if (c != kBell || !doorState.quietMode) LocalAnsi(uint8_t(c));
}

void SendChar(char c) {
  if (!PortOps.TxRoom(doorPort) && !WaitForTxRoom()) return;
  PortOps.WriteChar(doorPort, uint8_t(c));
}

void YieldTimeSlice() {
  pc::Regs desqview;
  desqview.ax = 0x1000;
  pc::Intr(0x15, desqview);
  pc::Regs dosBox;
  dosBox.ax = 0x1680;
  pc::Intr(0x2F, dosBox);
}

void DiscardInput() {
  DropLocalTypeAhead();
  if (!doorState.localMode) FlushInput(doorPort);
}

void DiscardOutput() {
  if (!doorState.localMode) FlushOutput(doorPort);
}

void DiscardPending() {
  DiscardOutput();
  DiscardInput();
}
