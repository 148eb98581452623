#include "apply/apply_door.h"

#include "apply/application_file.h"
#include "apply/apply_config.h"
#include "apply/closing_screen.h"
#include "apply/form.h"
#include "apply/report.h"
#include "apply/title_screen.h"
#include "doorkit/control/door_control.h"
#include "doorkit/io/door_io.h"

namespace {

constexpr uint8_t kReportColour = 3;  // cyan

void WriteStub(ApplicationFile& file) {
  WriteFileLine(file, " ");
  WriteFileLine(file, " ");
  ReopenForAppend(file);
}

// The file is created before the title screen, so a run that ends early leaves only these
// two lines and the previous report is gone. A file holds them before the screen is cleared,
// where a caller already gone ends the door; on the standard output they follow the clear.
void StartApplicationFile(ApplicationFile& file, const ApplyConfig& config) {
  const bool standardOutput = config.line(kApplicationFileLine).empty();
  CreateApplicationFile(file, config.line(kApplicationFileLine));
  if (!standardOutput) WriteStub(file);
  DoorClearScreen();
  DoorSetBackground(0);
  DoorSetForeground(8);
  if (standardOutput) WriteStub(file);
}

void WriteReport(ApplicationFile& file, const ApplyConfig& config, const Answers& answers) {
  DoorSetForeground(kReportColour);
  for (const std::string& line : ReportLines(config.line(kGroupNameLine), answers))
    WriteFileLine(file, line);
  CloseApplicationFile(file);
}

}  // namespace

void ApplyMain() {
  DelkorStartUp();
  const ApplyConfig config = ReadApplyConfig();
  DoorStart();
  ShowDoorTitle();

  DoorClearScreen();
  DoorNewLine();
  DoorShowFile("DEMO", false);
  DoorNewLine();

  doorState.ansi = true;
  ApplicationFile file;
  StartApplicationFile(file, config);

  ShowTitleScreen(config.line(kGroupNameLine));
  DrawForm();
  Answers answers;
  AskQuestions(answers);
  WriteReport(file, config, answers);

  ShowClosingScreen();
}
