// The Hayes modem layer on a modem record: commands from the command table sent character by
// character, the modem's verbal or numeric answer read past the echo of the command and
// classified, the speed and error correction of a connection, and the escape back to command
// mode. Outcomes are reported in LastComError (codes of 10000 and above also to the port's
// error hook); nothing here throws or ends the program.
#pragma once

#include <cstdint>
#include <string_view>

#include "comm/hayes_tables.h"
#include "comm/modem_record.h"
#include "platform/pstring.h"

// Statuses of the modem layer.
constexpr uint16_t kModemUnrecognised = 9940;  // unknown answer, or one with no status of its own
constexpr uint16_t kModemConnected = 9941;
constexpr uint16_t kModemRing = 9942;
constexpr uint16_t kModemNoCarrier = 9943;
constexpr uint16_t kModemNoDialTone = 9944;
constexpr uint16_t kModemBusy = 9945;
constexpr uint16_t kModemNoAnswer = 9947;
constexpr uint16_t kModemError = 9950;
constexpr uint16_t kModemNoSuchCommand = 2931;  // reported as 12931

// The guard time around the escape sequence.
constexpr int32_t kModemEscapeGuardTicks = 27;
// Responses are classified on their first this many characters.
constexpr size_t kModemResponseLimit = 30;

// Sends the command of that code; a parameter of 0 or more is appended in decimal.
void ModemCommand(ModemRecord* record, int code, int parameter);
// Sends a text and, when AwaitResponse is set, reads and classifies the answer.
void ModemExchange(ModemRecord* record, const PString<255>& text);
// Sends a text after the quiet time, one character every 10 ms, without reading.
void ModemSendText(ModemRecord* record, const PString<255>& text);
// Reads one answer: a verbal one into text, a numeric one into code (-1 otherwise).
void ModemReadResponse(ModemRecord* record, PString<255>& text, int& code, uint16_t timeout);
// Reads one answer and sets LastResponse or LastCode, ConnectSpeed, ErrorCorrection and the
// status of its class.
void ModemProcessResponse(ModemRecord* record, uint16_t timeout);
// Returns the modem to command mode: the escape sequence between two guard times.
void ModemEscape(ModemRecord* record);

// Bits 1-9 of a speed word as bits per second; 0 for a value not in the list.
int32_t SpeedWordToBps(uint16_t speedWord);
// The speed after CONNECT in an answer; 0 without CONNECT or without a number.
int32_t ParseConnectSpeed(const ModemRecord* record, const PString<255>& text);

// Table lookups. A command entry found by its code (text and flags), or false.
bool FindModemCommand(const uint8_t* table, int code, std::string_view& text, uint8_t& flags);
// The class and speed word of a numeric answer; false when the table has no entry for it.
bool FindNumericResponse(const uint8_t* table, int response, uint8_t& resultClass,
                         uint16_t& speedWord);
// The class of the longest table text found anywhere in the answer (any case); kResultUnknown
// when none is.
uint8_t MatchVerbalResponse(const uint8_t* table, const PString<255>& text);

// The text without the characters up to and including the blank (codes 0-32) at either end.
PString<255> TrimBlanks(const PString<255>& text);
// A text of decimal digits as a number no larger than max; false for anything else.
bool DecimalValue(std::string_view text, int32_t max, int32_t& value);
