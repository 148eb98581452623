#include "doorkit/shell/run_program.h"

#include <string>

#include "doorkit/shell/dos_memory.h"
#include "doorkit/shell/env_table.h"
#include "doorkit/shell/find_program.h"
#include "doorkit/shell/redirections.h"
#include "doorkit/shell/swap_space.h"
#include "doorkit/shell/swap_stub.h"
#include "platform/dos/dos.h"

namespace {

// The vectors the run-time library saved at the program's start: divide error, NMI, Ctrl-Break,
// DOS, Ctrl-C, critical error, the floating-point emulator's 34h-3Fh and 75h.
constexpr uint8_t kStartVectors[] = {0x00, 0x02, 0x1B, 0x21, 0x23, 0x24, 0x34, 0x35, 0x36, 0x37,
                                     0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x75};
pc::FarPtr startVectors[sizeof kStartVectors];

void ExchangeVectors() {
  for (size_t i = 0; i < sizeof kStartVectors; ++i) {
    pc::FarPtr current = pc::GetIntVec(kStartVectors[i]);
    pc::SetIntVec(kStartVectors[i], startVectors[i]);
    startVectors[i] = current;
  }
}

// Resolves the program and builds its parameters; 0 or a result code.
uint16_t AssembleCommand(PString<255>& program, PString<255>& parameters, RedirectionNames& names) {
  ResolveInterpreter();
  ProgramKind kind = FindProgram(program);
  if (kind <= kNotFound) return uint16_t(kProgramNotFound - kind);
  if (kind == kBatchFile || kind == kInterpreterItself) {
    if (InterpreterPath.empty()) return uint16_t(kProgramNotFound - kNoInterpreter);
    PString<255> given = parameters;
    parameters = InterpreterArgs;
    if (kind == kBatchFile) parameters.append("/c ").append(program).append(" ");
    parameters.append(given);
    program = InterpreterPath;
  }
  size_t input = parameters.view().find('<'), output = parameters.view().find('>');
  size_t start = input == std::string_view::npos    ? output
                 : output == std::string_view::npos ? input
                                                    : std::max(input, output);
  if (start != std::string_view::npos && !ParseRedirections(parameters, start, names)) {
    return kRedirectionFailed;
  }
  return 0;
}

// The child's environment: every variable of the table, each with a NUL, and one more NUL, in
// a DOS block. Size 0: nothing to pass.
uint16_t BuildEnvironment(uint16_t& size, uint16_t& segment) {
  size = 0;
  segment = 0;
  if (!envTable.exists) return 0;
  std::string block;
  for (const std::string& entry : envTable.slots) {
    if (!entry.empty()) block += entry + '\0';
  }
  if (block.empty()) return 0;
  block += '\0';
  pc::Regs r;
  r.ax = 0x4800;
  r.bx = uint16_t((block.size() + 15) / 16);
  Dos(r);
  if (r.carry()) return kNoEnvironmentBlock;
  segment = r.ax;
  size = uint16_t(block.size());
  CopyToMemory(segment, 0, block.data(), size);
  return 0;
}

uint16_t LargestFreeBlock() {
  pc::Regs r;
  r.ax = 0x4800;
  r.bx = 0xFFFF;
  Dos(r);
  return r.bx;
}

// The swap file for swapped mode; without a usable directory the file is not allowed.
uint16_t ChooseSwapFile(uint16_t method, PString<81>& name) {
  PString<81> directory;
  if (!ChooseSwapDirectory(directory)) return uint16_t(method & ~kSwapToFile);
  if (dos::VersionMajor() < 3) {
    name = Dos2SwapName(directory);
    return method;
  }
  name = directory;
  return method | kUniqueSwapFile;
}

uint16_t Run(PString<255>& program, PString<255>& parameters, uint16_t method,
             uint16_t neededParagraphs, bool passEnvironment, RedirectionNames& names,
             uint16_t& environment) {
  if (uint16_t error = AssembleCommand(program, parameters, names)) return error;
  uint16_t environmentSize = 0;
  if (passEnvironment) {
    if (uint16_t error = BuildEnvironment(environmentSize, environment)) return error;
  }
  int mode = kChainMode;
  if (method != 0) mode = neededParagraphs < LargestFreeBlock() ? kPlainMode : method;
  if (mode != kPlainMode && mode != kChainMode) {
    PString<81> swapFile;
    if (method & kSwapToFile) method = ChooseSwapFile(method, swapFile);
    if (environment == 0) method |= kKeepEnvironment;
    int kind = PrepareSwap(method, swapFile);
    if (kind < 0) return uint16_t(0x0100 - kind);
    mode = method;
  }
  ExchangeVectors();
  uint16_t result = ExecuteProgram(mode, program, parameters, environmentSize, environment, names);
  ExchangeVectors();
  return result;
}

}  // namespace

void SaveStartVectors() {
  for (size_t i = 0; i < sizeof kStartVectors; ++i) {
    startVectors[i] = pc::GetIntVec(kStartVectors[i]);
  }
}

uint16_t RunProgram(PString<255> program, PString<255> parameters, uint16_t method,
                    uint16_t neededParagraphs, bool passEnvironment) {
  RedirectionNames names;
  uint16_t environment = 0;
  uint16_t result =
      Run(program, parameters, method, neededParagraphs, passEnvironment, names, environment);
  if (environment != 0) {
    pc::Regs r;
    r.ax = 0x4900;
    r.es = environment;
    Dos(r);
  }
  return result;
}
