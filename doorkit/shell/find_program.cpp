#include "doorkit/shell/find_program.h"

#include <string>
#include <string_view>

#include "doorkit/shell/check_path.h"
#include "doorkit/shell/env_table.h"
#include "doorkit/shell/shell_text.h"
#include "platform/dos/errors.h"
#include "platform/dos/files.h"

PString<255> InterpreterPath;
PString<255> InterpreterArgs;

namespace {

constexpr size_t kMaxCandidate = 81;
constexpr size_t kMaxInterpreterArgs = 128;

bool IsFile(std::string_view name) {
  uint16_t attr = 0;
  return dos::GetAttributes(name, attr) == dos::kOk && !(attr & dos::kAttrDirectory);
}

char UpCase(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// The kind of a checked name: an explicit extension is taken as it is when the file exists,
// otherwise the extensions are tried.
ProgramKind Judge(PathCheckResult result, const PathParts& parts, PString<255>& name) {
  if (!(result & kHasExtension)) return TryExtensions(name);
  std::string extension = parts.extension.str();
  for (char& c : extension) c = UpCase(c);
  ProgramKind kind = extension == ".BAT" ? kBatchFile : kLoadedDirectly;
  return (result & kFileFound) ? kind : kNotFound;
}

// The PATH walk for a name given without drive or directory; the name ends as the last
// candidate tried.
ProgramKind SearchPath(const PathParts& given, PString<255>& name) {
  std::string path = GetEnvValue("PATH").str();
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find(';', at);
    if (end == std::string::npos) end = path.size();
    std::string entry = path.substr(at, end - at);
    at = end + 1;
    if (entry.empty()) continue;
    if (entry.back() != '/' && entry.back() != '\\') entry += '\\';
    std::string candidate = entry + given.name.str() + given.extension.str();
    PathParts parts;
    PathCheckResult result = CheckPath(candidate, kProgramSearch, parts);
    name = result < 0 ? candidate : parts.fullPath.str();
    if (result < 0) continue;
    if (ProgramKind kind = Judge(result, parts, name)) return kind;
  }
  return kNotFound;
}

// The path and arguments COMSPEC names: the first delimiter ends the path.
void SplitComspec(std::string_view comspec) {
  size_t start = comspec.find_first_not_of(" \t");
  comspec = start == std::string_view::npos ? "" : comspec.substr(start);
  size_t cut = comspec.find_first_of(kDelimiters);
  if (cut == std::string_view::npos) {
    InterpreterPath = comspec;
    return;
  }
  std::string_view args = comspec.substr(cut, kMaxInterpreterArgs);
  size_t first = args.find_first_not_of(" \t");
  args = first == std::string_view::npos ? "" : args.substr(first);
  InterpreterPath = comspec.substr(0, cut);
  if (!args.empty()) InterpreterArgs = std::string(args) + ' ';
}

}  // namespace

ProgramKind TryExtensions(PString<255>& name) {
  static constexpr struct {
    const char* extension;
    ProgramKind kind;
  } kCandidates[] = {{".COM", kLoadedDirectly}, {".EXE", kLoadedDirectly}, {".BAT", kBatchFile}};
  for (const auto& c : kCandidates) {
    std::string candidate = (name + c.extension).substr(0, kMaxCandidate);
    if (IsFile(candidate)) {
      name = candidate;
      return c.kind;
    }
  }
  return kNotFound;
}

ProgramKind FindProgram(PString<255>& name) {
  if (name.empty()) return InterpreterPath.empty() ? kNoInterpreter : kInterpreterItself;
  PathParts parts;
  PathCheckResult result = CheckPath(name, kProgramSearch, parts);
  name = parts.fullPath;
  if (result < 0) return result;
  if ((result & kHasWildcard) || !(result & kHasName)) return kBadName;
  ProgramKind kind = Judge(result, parts, name);
  if (kind != kNotFound || (result & (kHasDrive | kHasPath))) return kind;
  return SearchPath(parts, name);
}

void ResolveInterpreter() {
  if (!InterpreterPath.empty()) return;
  InterpreterArgs.clear();
  const std::string comspec = GetEnvValue("COMSPEC").str();
  if (!comspec.empty()) {
    SplitComspec(comspec);
    ProgramKind kind = FindProgram(InterpreterPath);
    // A COMSPEC that names no program (blank, or switches only) or cannot be checked leaves
    // the interpreter unknown, so the next call tries again.
    if (kind < kNotFound) InterpreterPath.clear();
    if (kind != kNotFound) return;
  }
  InterpreterPath = "COMMAND.COM";
  InterpreterArgs.clear();
  if (FindProgram(InterpreterPath) <= kNotFound) InterpreterPath.clear();
}

void ResetInterpreter() {
  InterpreterPath.clear();
  InterpreterArgs.clear();
}
