#include "apply/application_file.h"

#include <string>

#include "doorkit/io/door_io.h"
#include "platform/dos/program_end.h"

namespace {

constexpr uint16_t kNormalAttribute = 0;

bool IsStandardOutput(const ApplicationFile& file) {
  return file.name.empty();
}

void Check(uint16_t error) {
  if (error) dos::RunError(error);
}

}  // namespace

void CreateApplicationFile(ApplicationFile& file, std::string_view name) {
  file.name = name;
  file.written.clear();
  if (IsStandardOutput(file)) {
    file.handle = dos::kStdOut;
    return;
  }
  Check(dos::Create(file.name, kNormalAttribute, file.handle));
}

void ReopenForAppend(ApplicationFile& file) {
  if (IsStandardOutput(file)) return;
  CloseApplicationFile(file);
  Check(dos::Open(file.name, dos::kAccessWrite, file.handle));
  uint32_t position;
  Check(dos::Seek(file.handle, 0, dos::kSeekEnd, position));
}

void WriteFileLine(ApplicationFile& file, std::string_view line) {
  const std::string bytes = std::string(line) + "\r\n";
  if (!IsStandardOutput(file)) {
    file.written += bytes;
    return;
  }
  uint16_t written = 0;
  Check(dos::Write(file.handle, bytes.data(), uint16_t(bytes.size()), written));
  if (written != bytes.size()) dos::RunError(kDiskWriteError);
}

void CloseApplicationFile(ApplicationFile& file) {
  if (IsStandardOutput(file)) return;
  const auto size = uint16_t(file.written.size());
  uint16_t written = 0;
  Check(dos::ReplaceContent(file.handle, file.written.data(), size, false, written));
  if (written != size) dos::RunError(kDiskWriteError);
  Check(dos::Close(file.handle));
  file.handle = 0xFFFF;
}
