#include "doorkit/shell/check_path.h"

#include <string>

#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/dos/find.h"
#include "platform/dos/paths.h"
#include "platform/pc/machine.h"

namespace {

bool criticalErrorSeen = false;

// int 24h while a check runs: note the error and let DOS go on ("ignore").
void NoteCriticalError(pc::Regs& regs) {
  criticalErrorSeen = true;
  regs.set_al(0);
}

// Points int 24h at NoteCriticalError for a scope and puts the previous handler back.
class CriticalErrorTrap {
 public:
  CriticalErrorTrap() : saved_(pc::GetIntVec(0x24)) {
    criticalErrorSeen = false;
    pc::SetIntVec(0x24, NoteCriticalError);
  }
  ~CriticalErrorTrap() { pc::SetIntVec(0x24, saved_); }
  CriticalErrorTrap(const CriticalErrorTrap&) = delete;
  CriticalErrorTrap& operator=(const CriticalErrorTrap&) = delete;

 private:
  pc::FarPtr saved_;
};

bool IsWildcard(char c) {
  return c == '?' || c == '*';
}

bool IsRoot(std::string_view directory) {
  return directory == "\\" || directory == "/";
}

PathCheckResult AttributeBits(uint16_t attr) {
  return PathCheckResult((attr & 0x7F) << 8);
}

// The directory as DOS writes it: "\" + the current directory + "\", or "\" at the root.
std::string Bracketed(const std::string& current) {
  return current.empty() ? "\\" : "\\" + current + "\\";
}

// A directory as a name DOS can change to or read attributes of: no closing separator, except
// at the root.
std::string DirectoryName(const PathParts& p) {
  std::string name = p.drive.str() + p.directory.str();
  if (!IsRoot(p.directory)) name.pop_back();
  return name;
}

// The text a run of dots adds to the directory: "." the directory itself, ".." its parent,
// each further dot one level more.
std::string DotRun(size_t dots) {
  if (dots == 1) return ".\\";
  std::string added = "..\\";
  for (size_t i = 2; i < dots; ++i) added += "..\\";
  return added;
}

// Stores the name and extension of the last part of the specification.
void SplitName(std::string_view text, PathCheckResult& flags, PathParts& p) {
  size_t i = 0;
  std::string name;
  for (; i < text.size() && text[i] != '.'; ++i) {
    if (name.size() < 8) name += text[i];
  }
  if (!name.empty()) flags |= kHasName;
  std::string extension;
  if (i < text.size()) {
    flags |= kHasExtension;
    extension = text.substr(i, 4);
  }
  for (char c : name + extension) {
    if (IsWildcard(c)) flags |= kHasWildcard;
  }
  p.name = name;
  p.extension = extension;
}

// The directory, relative or with dots, as DOS names it from the root: the drive's current
// directory is changed to it, read back and changed back.
PathCheckResult Canonicalise(PathParts& p, uint8_t drive, const std::string& saved) {
  std::string canonical;
  bool ok = dos::ChangeDir(DirectoryName(p)) == dos::kOk &&
            dos::GetCurrentDir(drive, canonical) == dos::kOk;
  dos::ChangeDir(saved);
  if (!ok || criticalErrorSeen) return kBadPath;
  p.directory = Bracketed(canonical);
  return 0;
}

// Looks up the named entry: a file is found; a directory is taken as the directory part
// unless a program is searched for.
PathCheckResult LookUp(uint16_t options, PathCheckResult flags, PathParts& p) {
  if (!(flags & (kHasName | kHasExtension))) {
    flags |= kAttrDirectoryFound;
    if (IsRoot(p.directory)) return flags;
    uint16_t attr = 0;
    if (dos::GetAttributes(DirectoryName(p), attr) != dos::kOk) return kBadPath;
    return flags | AttributeBits(attr);
  }
  dos::SearchRec rec;
  std::string pattern = p.drive + p.directory.str() + p.name.str() + p.extension.str();
  constexpr uint16_t kEveryEntry = dos::kAttrHidden | dos::kAttrSystem | dos::kAttrDirectory;
  if (dos::FindFirst(pattern, kEveryEntry, rec) != dos::kOk) return flags;
  if (!(rec.attr & dos::kAttrDirectory)) return flags | kFileFound | AttributeBits(rec.attr);
  if (options & kProgramSearch) return flags;
  std::string directory = p.directory.str() + rec.name + "\\";
  if (directory.size() > kMaxDirectory) return kPathTooLong;
  p.directory = directory;
  p.name.clear();
  p.extension.clear();
  flags &= PathCheckResult(~(kHasName | kHasExtension));
  return flags | kHasPath | AttributeBits(rec.attr);
}

PathCheckResult Analyse(std::string_view spec, uint16_t options, PathParts& p) {
  PathCheckResult flags = 0;
  size_t start = spec.find_first_not_of(" \t");
  std::string_view text = start == std::string_view::npos ? "" : spec.substr(start);

  char letter = char('A' + dos::CurrentDrive());
  if (text.size() >= 2 && text[1] == ':') {
    letter = char(text[0] & 0xDF);
    if (uint8_t(letter) < 0x41 || uint8_t(letter) > 0x60) return kBadDriveLetter;
    flags |= kHasDrive;
    text.remove_prefix(2);
  }
  p.drive = std::string{letter, ':'};
  uint8_t drive = letter & 0x1F;

  std::string current;
  if (dos::GetCurrentDir(drive, current) != dos::kOk || criticalErrorSeen) return kBadDrive;
  std::string saved = p.drive + "\\" + current;
  p.directory = Bracketed(current);

  if (!text.empty()) {
    size_t separator = text.find_last_of("/\\");
    if (separator != std::string_view::npos) {
      if (separator + 1 > kMaxDirectory) return kPathTooLong;
      p.directory = text.substr(0, separator + 1);
      flags |= kHasPath;
      text.remove_prefix(separator + 1);
    }
    if (text.starts_with("..") || text == ".") {
      size_t dots = text.find_first_not_of('.');
      if (dots != std::string_view::npos) return kBadName;
      std::string added = DotRun(text.size());
      if (p.directory.size() + added.size() > kMaxDirectory) return kPathTooLong;
      p.directory += added;
      flags |= kHasPath;
    } else {
      SplitName(text, flags, p);
    }
    if (flags & kHasPath) {
      if (PathCheckResult error = Canonicalise(p, drive, saved)) return error;
    }
  }
  if (!(flags & kHasWildcard)) flags = LookUp(options, flags, p);
  if (flags < 0) return flags;
  p.fullPath = p.drive + p.directory.str() + p.name.str() + p.extension.str();
  return flags;
}

}  // namespace

PathCheckResult CheckPath(std::string_view spec, uint16_t options, PathParts& parts) {
  CriticalErrorTrap trap;
  parts = PathParts{};
  PathCheckResult result = Analyse(spec, options, parts);
  if (result >= 0 && criticalErrorSeen) result = kCriticalError;
  if (result < 0) parts.fullPath.clear();
  return result;
}
