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

// The file is created before the title screen, so a run that ends early leaves only these
// two lines and the previous report is gone.
void StartApplicationFile(ApplicationFile& file, const ApplyConfig& config) {
  CreateApplicationFile(file, config.line(kApplicationFileLine));
  DoorClearScreen();
  DoorSetBackground(0);
  DoorSetForeground(8);
  WriteFileLine(file, " ");
  WriteFileLine(file, " ");
  ReopenForAppend(file);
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
