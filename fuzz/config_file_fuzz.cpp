// MORVANE.CFG and the shareable text-file driver it is read through: any content, read by
// any mix of line, character and end tests, reads without fault, and the door's settings
// are the file's first eleven lines as a plain reading of its bytes gives them.
#include <cstdint>
#include <string>
#include <vector>

#include "apply/apply_config.h"
#include "doorkit/io/share_text.h"
#include "fuzz/fuzz_rig.h"

namespace {

constexpr char kCtrlZ = 0x1A;

// Lines end at CR LF, CR or LF, the text at Ctrl-Z; each line is cut at 255 characters.
std::vector<std::string> PlainLines(std::string_view text, size_t count) {
  text = text.substr(0, text.find(kCtrlZ));
  std::vector<std::string> lines;
  while (!text.empty() && lines.size() < count) {
    const size_t end = std::min(text.find_first_of("\r\n"), text.size());
    lines.emplace_back(text.substr(0, std::min<size_t>(end, 255)));
    size_t next = end;
    if (next < text.size()) next += text.compare(next, 2, "\r\n") == 0 ? 2 : 1;
    text.remove_prefix(next);
  }
  return lines;
}

// Reads the file with the operations the op bytes name, checking each line as it comes.
void ReadByOps(std::string_view ops) {
  ShareTextFile file;
  ShareAssign(file, "MORVANE.CFG", true, false);
  if (TextReset(file) != 0) fuzz::Fail("the file cannot be opened for reading");
  for (uint8_t op : ops) {
    PString<255> line;
    char c;
    switch (op % 5) {
      case 0:
        TextReadLn(file, line);
        if (line.view().find_first_of("\r\n") != std::string_view::npos)
          fuzz::Fail("a line holds its own end");
        break;
      case 1:
        TextReadChar(file, c);
        break;
      case 2:
        TextEof(file);
        break;
      case 3:
        TextEoln(file);
        break;
      case 4:
        TextReset(file);
        break;
    }
  }
  TextClose(file);
}

}  // namespace

// Byte 0: how many op bytes follow (0-31); then the ops; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const std::string_view ops = input.Take(input.Byte() % 32);
  const std::string_view content = input.Rest();
  fuzz::Rig rig;
  rig.EmptyDriveC();
  fuzz::WriteHostFile("MORVANE.CFG", content);
  ReadByOps(ops);

  ApplyConfig config;
  if (!rig.Run([&] { config = ReadApplyConfig(); }))
    fuzz::Fail("reading MORVANE.CFG ended the door");
  const std::vector<std::string> expected = PlainLines(content, ApplyConfig::kLines);
  for (int n = 0; n < ApplyConfig::kLines; ++n) {
    const std::string_view want =
        n < int(expected.size()) ? std::string_view(expected[n]) : std::string_view();
    if (config.lines[n].view() != want) fuzz::Fail("a setting differs from the file's line");
  }
  return 0;
}
