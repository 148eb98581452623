#include "platform/host/wire_lines.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/bda.h"
#include "platform/pc/fossil.h"

namespace host {

namespace {

struct Port {
  std::unique_ptr<Line> line;
  std::unique_ptr<pc::Uart16550> uart;
};

// The wired ports of the one machine that has them.
struct Wired {
  pc::Machine* machine = nullptr;
  Port ports[8];
  std::map<int, std::unique_ptr<pc::IrqWire>> irqs;
} wired;

constexpr uint16_t kDefaultDivisor = 1;  // 115200
constexpr uint8_t kDefaultLcr = 0x03;    // 8N1
constexpr int kEquipmentSerialShift = 9;
constexpr uint16_t kEquipmentSerialMask = 0x0E00;

pc::IrqWire& IrqLine(pc::Machine& machine, int irq) {
  auto& wire = wired.irqs[irq];
  if (!wire) wire = std::make_unique<pc::IrqWire>(machine.Pics(), irq);
  return *wire;
}

void SetBiosComWords(pc::Machine& machine) {
  uint8_t* bda = machine.Memory() + (pc::bda::kSeg << 4);
  int count = 0;
  for (int i = 0; i < 4; ++i) {
    uint16_t base = wired.ports[i].uart ? kComResources[i].base : 0;
    bda[pc::bda::kComBase + 2 * i] = uint8_t(base);
    bda[pc::bda::kComBase + 2 * i + 1] = uint8_t(base >> 8);
    if (base) ++count;
  }
  uint16_t equipment = uint16_t(bda[pc::bda::kEquipment] | (bda[pc::bda::kEquipment + 1] << 8));
  equipment = uint16_t((equipment & ~kEquipmentSerialMask) | (count << kEquipmentSerialShift));
  bda[pc::bda::kEquipment] = uint8_t(equipment);
  bda[pc::bda::kEquipment + 1] = uint8_t(equipment >> 8);
}

}  // namespace

bool WireLines(pc::Machine& machine, const Wiring& wiring, std::string& error) {
  UnwireLines();
  static bool hooked = false;
  for (int i = 0; i < 8; ++i) {
    const LineWiring& lineWiring = wiring.com[size_t(i)];
    if (lineWiring.kind == LineWiring::Kind::kNone) continue;
    if (!hooked) {
      pc::AtPowerOff(UnwireLines);
      hooked = true;
    }
    std::unique_ptr<Line> line = OpenLine("DELKOR_COM" + std::to_string(i + 1), lineWiring, error);
    if (!line) {
      UnwireLines();
      return false;
    }
    wired.machine = &machine;
    const ComResources& at = kComResources[i];
    auto uart = std::make_unique<pc::Uart16550>(at.base, pc::Uart16550::Variant::k16550A);
    uart->AttachLine(line.get());
    uint16_t divisor = kDefaultDivisor;
    uint8_t lcr = kDefaultLcr;
    line->HostSettings(divisor, lcr);
    uart->Preset(divisor, lcr, pc::uart::kMcrDtr | pc::uart::kMcrRts);
    uart->SetPaced(lineWiring.pace);
    line->SetRawKeys(lineWiring.rawKeys);
    line->SetUtf8(lineWiring.charset == LineWiring::Charset::kUtf8);
    if (lineWiring.charset == LineWiring::Charset::kAuto) line->ProbeCharset(machine.Time());
    uart->ConnectIrq(&IrqLine(machine, at.irq));
    machine.MapPorts(at.base, 8, uart.get());
    machine.AddIdleSource(line.get());
    machine.AddIdleSource(uart.get());
    wired.ports[i] = {std::move(line), std::move(uart)};
  }
  SetBiosComWords(machine);
  return true;
}

void InstallFossilOnLines() {
  std::vector<pc::FossilPortWiring> ports(8);
  for (int i = 0; i < 8; ++i)
    if (wired.ports[i].uart) ports[size_t(i)] = {kComResources[i].base, kComResources[i].irq};
  pc::InstallResidentFossil(ports);
}

void UnwireLines() {
  pc::Machine* machine = wired.machine;
  for (Port& port : wired.ports) {
    if (!port.uart) continue;
    machine->UnmapPorts(port.uart.get());
    machine->RemoveIdleSource(port.uart.get());
    machine->RemoveIdleSource(port.line.get());
    port.uart->PowerOff();
    port.uart.reset();  // lets go of its IRQ line and of the line
    port.line.reset();
  }
  wired.irqs.clear();
  wired.machine = nullptr;
}

pc::Uart16550* UartOf(int n) {
  return n >= 1 && n <= 8 ? wired.ports[n - 1].uart.get() : nullptr;
}

Line* LineOf(int n) {
  return n >= 1 && n <= 8 ? wired.ports[n - 1].line.get() : nullptr;
}

}  // namespace host
