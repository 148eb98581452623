// delkor-drop: creates, shows and changes the host files a door on the kit reads:
// PCEDOOR.DA<n>, EXPRESS.CF<n>, BBS.DAT and CONFER.CFG.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/delkor-drop/field_values.h"
#include "tools/delkor-drop/host_file.h"
#include "tools/delkor-drop/record_fields.h"

namespace {

constexpr int kExitError = 1;  // a file or value the tool refuses
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: delkor-drop create FILE [OPTIONS] [NAME=VALUE ...]\n"
    "       delkor-drop show FILE [OPTIONS]\n"
    "       delkor-drop set FILE [OPTIONS] NAME=VALUE ...\n"
    "       delkor-drop fields FILE|KIND\n"
    "       delkor-drop --help | --version\n"
    "\n"
    "FILE is PCEDOOR.DA<n> (the caller), EXPRESS.CF<n> (the host configuration), BBS.DAT\n"
    "(call counters) or CONFER.CFG (conferences); the kind comes from the name unless\n"
    "--kind says it. create makes a zero-filled file with the values given; show prints the\n"
    "fields the kit uses as JSON; set changes fields and keeps every other byte; fields lists\n"
    "the names, types and ranges of a kind. A file is replaced only as a whole.\n"
    "\n"
    "  --kind user|config|bbsdat|confer\n"
    "  --record N     CONFER.CFG: the record set changes (counted from 0; default 0)\n"
    "  --records N    create CONFER.CFG with N conferences (default 1)\n"
    "\n"
    "NAME[K]=VALUE sets entry K of a table: computerTypeNames[0..34], hostColours[1..4].\n"
    "Texts are taken as typed (UTF-8, stored in code page 437); numbers in decimal or 0x hex;\n"
    "booleans true/false, yes/no, on/off, 1/0.\n"
    "\n"
    "Exit status: 0 done; 1 a file or value refused, the file left as it was; 2 wrong usage.\n";

struct Options {
  std::string command;
  std::string file;
  // Never null once ParseOptions has succeeded; the commands use it without a check.
  const FileKindInfo* kind = nullptr;
  // Empty when not given, which lets AssignAll tell an explicit `--record 0` from no option at
  // all.
  std::optional<size_t> record;
  std::optional<size_t> records;
  // The NAME=VALUE arguments unsplit and in the order given; Assign takes them apart.
  std::vector<std::string> assignments;
};

int Refuse(const std::string& message) {
  std::fprintf(stderr, "delkor-drop: %s\n", message.c_str());
  return kExitError;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "delkor-drop: %s\n%s", message.c_str(), kUsage);
  return kExitUsage;
}

// Digits only, with no sign or blanks, and `value` is left alone on failure. The limit of six
// characters keeps std::stoul from throwing on overflow: "999999" is the largest count, "1000000"
// is refused.
bool ParseCount(std::string_view text, size_t& value) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != text.npos) {
    return false;
  }
  value = std::stoul(std::string(text));
  return true;
}

// Reads the command line; an empty result is success, anything else the complaint.
std::string ParseOptions(int argc, char** argv, Options& options) {
  // The command and the file have fixed places, and options are looked for only after them. `show
  // --kind user` therefore takes "--kind" as the file and complains about "user".
  if (argc < 3) return "a command and a file are needed";
  options.command = argv[1];
  options.file = argv[2];
  if (options.command != "create" && options.command != "show" && options.command != "set" &&
      options.command != "fields") {
    return "unknown command '" + options.command + "'";
  }
  for (int i = 3; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--kind" || arg == "--record" || arg == "--records") {
      if (i + 1 == argc) return std::string(arg) + " needs a value";
      const std::string_view value = argv[++i];
      size_t number = 0;
      if (arg == "--kind") {
        options.kind = KindByName(value);
        if (options.kind == nullptr) return "unknown kind '" + std::string(value) + "'";
      } else if (!ParseCount(value, number)) {
        return std::string(arg) + " needs a number, not '" + std::string(value) + "'";
      } else {
        (arg == "--record" ? options.record : options.records) = number;
      }
    } else if (arg.find('=') != arg.npos) {
      // Any other argument with an equals sign lands here, even one that looks like an option:
      // `--record=1` is kept as an assignment to a field named "--record".
      options.assignments.emplace_back(arg);
    } else {
      return "unexpected argument '" + std::string(arg) + "'";
    }
  }
  // An explicit --kind wins, then the file's name decides; only when both fail is the file
  // argument itself tried as the name of a kind.
  if (options.kind == nullptr) options.kind = KindOfFileName(options.file);
  if (options.kind == nullptr) options.kind = KindByName(options.file);  // fields KIND
  if (options.kind == nullptr) {
    return "cannot tell the kind of '" + options.file + "' from its name; give --kind";
  }
  return "";
}

// An empty result means the size fits the kind. The callers cut the data into records of
// recordSize without further checks and rely on this.
std::string SizeComplaint(const FileKindInfo& kind, size_t size) {
  const size_t record = kind.recordSize;
  switch (kind.sizeRule) {
    case SizeRule::kExact:
      if (size == record) return "";
      return std::to_string(size) + " bytes, but " + std::string(kind.description) + " is " +
             std::to_string(record) + " bytes";
    case SizeRule::kAtLeast:
      // Bytes after the first record are allowed; `set` writes them back as they were read.
      if (size >= record) return "";
      return std::to_string(size) + " bytes, but " + std::string(kind.description) +
             " starts with a record of " + std::to_string(record) + " bytes";
    case SizeRule::kMultiple:
      // The first test refuses an empty file, which the remainder alone would let through, as 0 %
      // record is 0.
      if (size >= record && size % record == 0) return "";
      return std::to_string(size) + " bytes, but " + std::string(kind.description) +
             " is made of records of " + std::to_string(record) + " bytes";
  }
  return "";
}

// On success `data` holds at least one whole record, and `error` is empty.
bool LoadFile(const Options& options, std::vector<uint8_t>& data, std::string& error) {
  if (!ReadWholeFile(options.file, data, error)) return false;
  error = SizeComplaint(*options.kind, data.size());
  if (!error.empty()) error = options.file + ": " + error;
  return error.empty();
}

// Applies NAME=VALUE and NAME[K]=VALUE to one record.
bool Assign(const FileKindInfo& kind, const std::string& assignment, std::span<uint8_t> record,
            std::string& error) {
  // ParseOptions keeps only arguments with an equals sign, so one is found. The first one splits,
  // and the value may hold more: "a=b=c" sets a to "b=c".
  const size_t equals = assignment.find('=');
  std::string name = assignment.substr(0, equals);
  const std::string_view value = std::string_view(assignment).substr(equals + 1);
  std::optional<size_t> index;
  const size_t bracket = name.find('[');
  if (bracket != std::string::npos) {
    size_t number = 0;
    // In "name[3]" the bracket is at 4 and the size is 7, so 7 - 4 - 2 = 1 character is taken. The
    // test for the closing bracket comes first, as without one the subtraction could wrap around.
    if (name.back() != ']' ||
        !ParseCount(name.substr(bracket + 1, name.size() - bracket - 2), number)) {
      error = name + ": the entry number is not a number";
      return false;
    }
    index = number;
    // Cut only now, so that the complaint above could still show the name with its brackets.
    name.resize(bracket);
  }
  const FieldInfo* field = FindField(kind, name);
  if (field == nullptr) {
    error = "no field '" + name + "' in " + std::string(kind.description) +
            " (delkor-drop fields " + std::string(kind.name) + " lists them)";
    return false;
  }
  if (!SetField(*field, index, value, record, error)) {
    // SetField's reasons are phrases without a subject, such as "is not a table"; the name as
    // typed, entry number included, goes in front.
    error = assignment.substr(0, equals) + ": " + error;
    return false;
  }
  return true;
}

// Applies the assignments in order to one record, so the last one for a field wins. A failure
// leaves the earlier ones in `data`; the callers must then drop the buffer and not write it.
bool AssignAll(const Options& options, std::vector<uint8_t>& data, std::string& error) {
  const FileKindInfo& kind = *options.kind;
  const size_t record = options.record.value_or(0);
  // Asks whether the option was given, not for its value, so even `--record 0` is refused for the
  // other kinds.
  if (options.record && kind.sizeRule != SizeRule::kMultiple) {
    error = "--record is for a file of several records (CONFER.CFG)";
    return false;
  }
  const size_t recordCount = data.size() / kind.recordSize;
  // Records count from 0: with three records, 2 is the last one accepted.
  if (record >= recordCount) {
    error = options.file + ": record " + std::to_string(record) +
            " is out of range (the file has " + std::to_string(recordCount) + ", counted from 0)";
    return false;
  }
  // A view into `data`, not a copy: what SetField changes is what the caller later writes to the
  // file.
  const std::span<uint8_t> image(data.data() + record * kind.recordSize, kind.recordSize);
  for (const std::string& assignment : options.assignments) {
    if (!Assign(kind, assignment, image, error)) return false;
  }
  return true;
}

// Builds the whole file in memory and touches the disk only when every assignment has been
// accepted.
int Create(const Options& options) {
  const FileKindInfo& kind = *options.kind;
  size_t count = 1;
  if (options.records) {
    // Zero records would make an empty file, which SizeComplaint refuses when it is read back.
    if (kind.sizeRule != SizeRule::kMultiple || *options.records == 0) {
      return UsageError("--records needs CONFER.CFG and at least 1");
    }
    count = *options.records;
  }
  std::vector<uint8_t> data(kind.recordSize * count, 0);
  std::string error;
  // The order matters: ReplaceFile runs only if AssignAll succeeded. Its `true` makes it refuse a
  // file that already exists.
  if (!AssignAll(options, data, error) || !ReplaceFile(options.file, data, true, error)) {
    return Refuse(error);
  }
  return EXIT_SUCCESS;
}

int Show(const Options& options) {
  if (!options.assignments.empty()) return UsageError("show changes nothing; use set");
  std::vector<uint8_t> data;
  std::string error;
  if (!LoadFile(options, data, error)) return Refuse(error);
  const FileKindInfo& kind = *options.kind;
  std::string json;
  // A kind made of several records is shown as an array even if the file holds just one, so the
  // form of the output depends on the kind alone.
  if (kind.sizeRule == SizeRule::kMultiple) {
    json = "[";
    for (size_t r = 0; r < data.size() / kind.recordSize; ++r) {
      json += r == 0 ? "\n  " : ",\n  ";
      // The indent of 2 matches the blanks added just above, which RecordJson leaves to its caller
      // for the first line.
      json += RecordJson(kind, std::span(data).subspan(r * kind.recordSize, kind.recordSize), 2);
    }
    json += "\n]";
  } else {
    // Only the first record is shown; bytes that a kAtLeast file has after it do not appear.
    json = RecordJson(kind, std::span(data).first(kind.recordSize), 0);
  }
  std::printf("%s\n", json.c_str());
  return EXIT_SUCCESS;
}

int Set(const Options& options) {
  if (options.assignments.empty()) return UsageError("set needs NAME=VALUE");
  std::vector<uint8_t> data;
  std::string error;
  // Each step runs only if the one before succeeded, so a refused value never reaches ReplaceFile.
  // `data` is the whole file, which is how the bytes outside the changed fields survive.
  if (!LoadFile(options, data, error) || !AssignAll(options, data, error) ||
      !ReplaceFile(options.file, data, false, error)) {
    return Refuse(error);
  }
  return EXIT_SUCCESS;
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a type is added.
const char* TypeName(FieldType type) {
  switch (type) {
    case FieldType::kString:
      return "text";
    case FieldType::kBoolean:
      return "boolean";
    case FieldType::kByte:
      return "byte";
    case FieldType::kWord:
      return "word";
    case FieldType::kInteger:
      return "integer";
    case FieldType::kLongint:
      return "longint";
  }
  return "";
}

// Works from the kind's description alone and never opens the file, so the file named need not
// exist.
int Fields(const Options& options) {
  const FileKindInfo& kind = *options.kind;
  std::printf("%s, %zu-byte records\n", std::string(kind.description).c_str(), kind.recordSize);
  for (const FieldInfo& field : kind.fields) {
    std::string name(field.name);
    // A table shows its entry numbers: firstIndex 1 and count 4 give "[1..4]".
    if (field.count > 1) {
      name.append("[")
          .append(std::to_string(field.firstIndex))
          .append("..")
          .append(std::to_string(field.firstIndex + field.count - 1))
          .append("]");
    }
    std::string range;
    if (field.type == FieldType::kString) {
      range = "up to " + std::to_string(field.room) + " characters";
    } else if (field.type != FieldType::kBoolean) {
      range = std::to_string(field.min) + " to " + std::to_string(field.max);
    }
    // The columns are name, offset within the record, type and range; the range stays blank for a
    // boolean.
    std::printf("  %-24s %5zu  %-8s %s\n", name.c_str(), field.offset, TypeName(field.type),
                range.c_str());
  }
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  // Help and version are recognised only as the sole argument; otherwise the first word is taken
  // as a command.
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return EXIT_SUCCESS;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("delkor-drop %s\n", DELKOR_VERSION);
    return EXIT_SUCCESS;
  }
  Options options;
  const std::string complaint = ParseOptions(argc, argv, options);
  if (!complaint.empty()) return UsageError(complaint);
  if (options.command == "create") return Create(options);
  if (options.command == "show") return Show(options);
  if (options.command == "set") return Set(options);
  // ParseOptions lets only four commands through, so what remains here is "fields".
  return Fields(options);
}
