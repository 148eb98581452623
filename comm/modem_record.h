// The modem layer's record for one port, and creating, freeing and hanging up with it.
#pragma once

#include <cstdint>

#include "comm/com_port.h"
#include "comm/hayes_tables.h"
#include "platform/pstring.h"

struct SRegisterLimit {
  uint8_t min, max, def;
};

struct ModemRecord {
  ComPort* Port = nullptr;
  PString<255> WorkText;
  bool VerbalResponse = false;
  SRegisterLimit SRegisterLimits[13] = {};
  bool AwaitResponse = true;
  uint8_t ResponseEnd = 13;
  uint8_t LineEnd = 10;
  uint8_t SpeedEnd = '/';
  uint16_t ShortTimeout = 182;
  uint16_t LongTimeout = 1092;
  uint16_t QuietTicks = 2;
  PString<10> Prefix = "AT";
  uint8_t CommandEnd = 13;
  uint16_t CommandFlags = 0;
  PString<255> LastResponse;
  int16_t LastCode = -1;
  PString<10> EcMarker;
  bool ErrorCorrection = false;
  const uint8_t* CommandTable = HayesCommandTable;
  uint16_t CommandTableSize = kHayesCommandTableSize;
  const uint8_t* ResponseTable = HayesResponseTable;
  uint16_t ResponseTableSize = kHayesResponseTableSize;
  const uint8_t* CodeTable = HayesCodeTable;
  uint16_t CodeTableSize = kHayesCodeTableSize;
  int32_t ConnectSpeed = 0;
};

// Defaults of the modem layer.
constexpr uint16_t kModemDtrDropTicks = 8;
constexpr uint16_t kModemCharPauseMs = 10;

void ModemInit(ModemRecord*& record, ComPort* port);
void ModemFree(ModemRecord*& record);
// Hangs up by dropping DTR, or without it by the escape sequence and the hang-up command with
// that parameter.
void ModemHangUp(ModemRecord* record, int parameter, bool dropDtr);
