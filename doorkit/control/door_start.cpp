#include "doorkit/control/door_start.h"

#include <iterator>
#include <string>

#include "comm/comport.h"
#include "doorkit/control/command_line.h"
#include "doorkit/control/drop_files.h"
#include "doorkit/control/exit_proc.h"
#include "doorkit/io/door_io.h"
#include "platform/boot/boot.h"
#include "platform/boot/diagnostics.h"
#include "platform/host/console.h"
#include "platform/host/wire_lines.h"
#include "platform/pc/crt.h"
#include "platform/pc/machine.h"

ModemRecord* doorModem = nullptr;
bool uartPort = true;
dos::ExitProcedure savedExitProc = nullptr;
uint8_t savedTextAttr = 0x07;
uint16_t savedVideoMode = pc::crt::kCO80;

namespace {

constexpr uint8_t kFossilPortType = 3;
constexpr uint8_t kPortCount = 8;
constexpr uint8_t kFifoTriggerLevel = 8;
constexpr uint8_t kLowestPortIrq = 2, kHighestPortIrq = 15;
constexpr uint16_t kFlowFullMark = 4000, kFlowResumeMark = 500;
constexpr uint16_t kFlowRtsAndCts = 0x0A;
constexpr uint8_t kNoCarrierCode = 99;

// The host's colours when there is no host configuration: light grey, light blue, white,
// blue, yellow and light cyan, for colour codes 1 to 4 and the sysop's and caller's chat.
void DefaultHostColours() {
  HostColour* const colours[] = {&hostConfig.hostColours[0],  &hostConfig.hostColours[1],
                                 &hostConfig.hostColours[2],  &hostConfig.hostColours[3],
                                 &hostConfig.sysopChatColour, &hostConfig.callerChatColour};
  constexpr uint8_t kColours[] = {7, 9, 15, 1, 14, 11};
  for (size_t i = 0; i < std::size(kColours); ++i) {
    PString<255> sequence = AnsiForeground(kColours[i]);
    sequence += 'm';
    *colours[i] = sequence;
  }
}

// The interrupt vector of an IRQ line: 08h-0Fh on the first controller, 70h-77h on the
// second.
uint8_t VectorOfIrq(uint8_t irq) {
  return irq < 8 ? uint8_t(0x08 + irq) : uint8_t(0x68 + irq);
}

// Takes the host's resources for the port when it configured both, and turns the UART's
// FIFO on (receive trigger at 8 bytes) unless it already is. An IRQ the host should never
// write (0, 1: the clock and the keyboard) is not taken: its vector is not a serial port's.
void PrepareUart(uint8_t portNumber) {
  if (portNumber >= kPortCount) return;
  const uint8_t irq = hostConfig.portIrq;
  if (irq >= kLowestPortIrq && irq <= kHighestPortIrq && hostConfig.portBase != 0) {
    SetUartResources(portNumber, hostConfig.portBase, irq, VectorOfIrq(irq));
  }
  const uint16_t base = UartBaseTable[portNumber];
  if (base == 0) return;  // the serial layer has not started: no address to look at
  ClassifyUart(base, false);
  if (!UartFifoOn(base)) SetUartFifo(base, true, kFifoTriggerLevel);
}

// The FOSSIL driver when the user drop file asks for it, otherwise the UART driver.
void InstallPortDriver() {
  uartPort = doorUser.portType != kFossilPortType;
  if (uartPort)
    InstallUartDriver();
  else
    InstallFossilDriver();
}

// The host sends a hangup signal when the caller has gone: the call ends as on a lost
// carrier, with the message on the local screen only.
void HangUpReceived() {
  EndForLostCarrier();
}

bool AnyLineWired() {
  for (int n = 1; n <= kPortCount; ++n) {
    if (host::UartOf(n)) return true;
  }
  return false;
}

// A line is wired for a caller, yet the call runs locally: the sysop learns why, and which
// of the files is missing and which is there but could not be read (a file the door may not
// write is never opened, since it is opened for reading and writing).
void SayMissingDropFiles() {
  const std::string digit = std::to_string(doorState.nodeNumber);
  const std::string dir(doorState.hostDir.view());
  std::string missing, unread;
  auto sort = [&](bool loaded, const std::string& name) {
    if (loaded) return;
    std::string& list = FileExists(name) ? unread : missing;
    list += (list.empty() ? "" : " and ") + name;
  };
  sort(doorState.userFileLoaded, dir + "PCEDOOR.DA" + digit);
  sort(doorState.hostConfigLoaded, dir + "EXPRESS.CF" + digit);
  std::string why = missing.empty() ? "" : missing + " not found";
  if (!unread.empty()) why += (why.empty() ? "" : ", ") + unread + " not readable and writable";
  host::SysopWarning("no drop files for node " + digit + " (" + why + "): the call runs locally");
}

}  // namespace

void PortFatal(std::string_view text, uint8_t code) {
  pc::crt::WriteText("\r\n");
  pc::crt::WriteText(text);
  pc::crt::WriteText("\a\r\n");
  pc::crt::WriteText("Error code: " + std::to_string(code) + "\r\n");
  host::SysopNotice(std::string(text) + " Error code: " + std::to_string(code));
  dos::Halt(code);
}

void OpenDoorPort() {
  doorPort = nullptr;
  InstallPortDriver();
  const uint8_t portNumber = uint8_t(doorUser.comPort - 1);
  if (uartPort) PrepareUart(portNumber);
  PortOps.OpenKeepLine(doorPort, portNumber, doorState.receiveBufferSize,
                       doorState.transmitBufferSize);
  if (LastComError != kComOk) PortFatal("Failed to open port...", uint8_t(LastComError));
  if (doorState.carrierCheck && !CarrierPresent(doorPort)) {
    PortFatal("No carrier...", kNoCarrierCode);
  }
  if (!uartPort) SetPortOptions(doorPort, OptFossilTxWait | OptFossilTxFix);
  SetDtr(doorPort, true);
  SetRts(doorPort, true);
  HwFlowOn(doorPort, kFlowFullMark, kFlowResumeMark, kFlowRtsAndCts);
  ModemInit(doorModem, doorPort);
  // Closing the port at the end must leave DTR and RTS up, so the host keeps the caller.
  if (PortOptionsOn(doorPort, OptDropLinesOnClose)) {
    ClearPortOptions(doorPort, OptDropLinesOnClose);
  }
  dos::SetHangupHandler(HangUpReceived);
}

void DoorStart() {
  savedExitProc = dos::ExitProc;
  dos::ExitProc = DoorExitProc;
  savedTextAttr = pc::crt::TextAttr();
  savedVideoMode = pc::crt::LastMode();
  doorState.monochrome = (savedVideoMode & 0xFF) == pc::crt::kMono;
  // Local output goes through the kit's own ANSI emulation, starting from its initial state,
  // or follows the output as the caller's terminal shows it when the sysop asked for that.
  ResetLocalAnsi();
  if (host::BootWiring().localAnsi == host::Wiring::LocalAnsi::kVt) FollowAsVtTerminal();

  ReadCommandLine();
  // The sysop looking for this call among the nodes' console sockets sees who it is.
  host::DescribeConsoleCall(doorState.nodeNumber,
                            doorState.userFileLoaded ? doorUser.userName.view() : "");

  if (doorState.monochrome) {
    doorState.statusBackColour = 15;
    doorState.statusTextColour = 0;
    doorState.statusHighlightColour = 0;
  }
  // A remote call needs both drop files.
  if (!doorState.userFileLoaded || !doorState.hostConfigLoaded) {
    if (AnyLineWired()) SayMissingDropFiles();
    doorState.localMode = true;
  }
  host::LogCallStart(doorState.nodeNumber, doorState.userFileLoaded ? doorUser.userName.view() : "",
                     doorState.localMode ? 0 : doorUser.comPort);
  if (doorState.localMode) {
    doorState.carrierCheck = false;
  } else {
    OpenDoorPort();
  }
  if (!doorState.hostConfigLoaded) DefaultHostColours();
}
