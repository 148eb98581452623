// Driver-neutral operations on an open port: option bits, control lines, modem status and
// carrier, timed reads of characters and text items, waiting for a text, draining, flushing.
// They work only through PortOps and the ComPort fields, so they behave the same over every
// driver. Timeouts are in BIOS ticks; 0 ends a wait at the next tick.
#pragma once

#include <cstdint>

#include "comm/com_port.h"
#include "comm/tick_timer.h"
#include "platform/pstring.h"

void SetPortOptions(ComPort* port, uint16_t bits);
void ClearPortOptions(ComPort* port, uint16_t bits);
bool PortOptionsOn(ComPort* port, uint16_t bits);
void SetDtr(ComPort* port, bool on);
void SetRts(ComPort* port, bool on);
void HwFlowOn(ComPort* port, uint16_t fullMark, uint16_t resumeMark, uint16_t options);
uint8_t CheckModemStatus(ComPort* port, uint8_t keepMask);
bool CarrierPresent(ComPort* port);
bool TransmitterEmpty(ComPort* port);
void FlushInput(ComPort* port);
void FlushOutput(ComPort* port);
uint16_t RxCount(ComPort* port);
bool TimerDoneOrAborted(ComPort* port, const EventTimer& timer);
void ReadCharTimed(ComPort* port, uint8_t& c, uint16_t timeout);
void PeekAheadTimed(ComPort* port, uint8_t& c, uint16_t position, uint16_t timeout);
void DrainOutput(ComPort* port, uint16_t timeout);
bool ItemWaiting(ComPort* port, uint16_t maxLength, CharSet terminators);
void ReadItemNow(ComPort* port, PString<255>& text, uint8_t maxLength, CharSet terminators);
void ReadItemTimed(ComPort* port, PString<255>& text, uint8_t maxLength, CharSet terminators,
                   uint16_t timeout);
void WaitForText(ComPort* port, const PString<255>& text, uint16_t timeout);
void AddOtherCase(CharSet& set);

// Called for every character WaitForText takes; default: does nothing.
using ComEchoHook = void (*)(ComPort* port, uint8_t c);
extern ComEchoHook EchoHook;
void NoEcho(ComPort* port, uint8_t c);

// Gives the time slice away (int 15h AX=1000h, int 2Fh AX=1680h): the waits' idle point.
void ComReleaseTimeSlice();
