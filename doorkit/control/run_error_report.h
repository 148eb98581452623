// The report the kit shows on both sides when a door ends on a run-time error: what kind of
// error it was, what it means and where it happened.
#pragma once

#include <cstdint>

#include "platform/pstring.h"

// The class of error number n: "DOS ERROR" (1-99), "I/O ERROR" (100-149), "CRITICAL ERROR"
// (150-199), "FATAL ERROR" (200-249), "UNKNOWN ERROR" (0, 250-255).
PString<255> RunErrorClass(uint8_t number);
// What error number n means; "Unkown." for a number without a text.
PString<255> RunErrorText(uint8_t number);

// Prints the line of the report that names the error: class, text and the location of the
// run-time error (dos::ErrorAddr), as in "  FATAL ERROR: Division by zero at 0001:2A3C".
void DescribeRunError(uint8_t number);
// The whole report: both screens cleared, the notice, the error line between two rules.
void ShowRunErrorReport(uint8_t number);
