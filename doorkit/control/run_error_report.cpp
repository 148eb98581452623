#include "doorkit/control/run_error_report.h"

#include <string>
#include <string_view>

#include "comm/comport.h"
#include "doorkit/io/door_io.h"
#include "platform/boot/diagnostics.h"
#include "platform/dos/program_end.h"
#include "platform/pc/machine.h"

namespace {

struct ErrorText {
  uint8_t number;
  std::string_view text;
};

constexpr ErrorText kErrorTexts[] = {
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Bad file handle"},
    {12, "Bad file access code"},
    {15, "Bad drive number"},
    {16, "Can't remove current dir"},
    {17, "Can't rename across drives"},
    {100, "Disk read error, read past eof on Typed File"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Bad numeric format"},
    {150, "Disk is write-protected"},
    {151, "Unknown diskette unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown diskette type"},
    {158, "Sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero"},
    {201, "Range check"},
    {202, "Stack overflow"},
    {203, "Heap overflow (Not enough memory to run)"},
    {204, "Bad pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Bad floating point operation"},
};

constexpr char kRuleChar = '\xC4';  // CP437 horizontal line

std::string Rule(size_t count) {
  return std::string(count, kRuleChar);
}

}  // namespace

PString<255> RunErrorClass(uint8_t number) {
  if (number >= 1 && number <= 99) return "DOS ERROR";
  if (number >= 100 && number <= 149) return "I/O ERROR";
  if (number >= 150 && number <= 199) return "CRITICAL ERROR";
  if (number >= 200 && number <= 249) return "FATAL ERROR";
  return "UNKNOWN ERROR";
}

PString<255> RunErrorText(uint8_t number) {
  for (const ErrorText& entry : kErrorTexts)
    if (entry.number == number) return entry.text;
  return "Unkown.";
}

void DescribeRunError(uint8_t number) {
  std::string line = "  ";
  line += RunErrorClass(number).view();
  line += ": ";
  line += RunErrorText(number).view();
  line += " at ";
  line += HexWord(pc::SegOf(dos::ErrorAddr)).view();
  line += ":";
  line += HexWord(pc::OffOf(dos::ErrorAddr)).view();
  DoorPrintLn(line);
  host::SysopNotice("DELKOR has trapped a runtime error: " + line.substr(2));
}

void ShowRunErrorReport(uint8_t number) {
  DoorSetColours(7, 0);
  DoorClearScreen();
  DoorNewLine();
  DoorNewLine();
  DoorNewLine();
  DoorPrintLn("  * DELKOR has trapped a runtime error.");
  DoorNewLine();
  DoorPrintLn("  This is NOT a DELKOR error, DELKOR is just reporting the error so");
  DoorPrintLn("  you may inform the author of the error or take precautions not to");
  DoorPrintLn("  let an error in a door ruine your bbs.");
  DoorNewLine();
  DoorPrintLn("  " + Rule(7) + "[ ERROR INFORMATION ]" + Rule(37));
  DescribeRunError(number);
  DoorPrintLn("  " + Rule(65));
  DoorNewLine();
}
