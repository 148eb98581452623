// Field values of a record image: little-endian numbers, one-byte booleans, PStrings.
#include "tools/delkor-drop/field_values.h"

#include <charconv>
#include <cstring>

#include "tools/delkor-drop/cp437.h"

namespace {

// Bytes that WriteNumber stores for a type; the default serves the one-byte ones, kByte and
// kBoolean.
size_t TypeBytes(FieldType type) {
  switch (type) {
    case FieldType::kWord:
    case FieldType::kInteger:
      return 2;
    case FieldType::kLongint:
      return 4;
    default:
      return 1;
  }
}

// memcpy is used because `at` need not be aligned for the type. The type decides the sign: the
// bytes FF FF read as 65535 for kWord and as -1 for kInteger.
int64_t ReadNumber(FieldType type, const uint8_t* at) {
  switch (type) {
    case FieldType::kWord: {
      uint16_t v;
      std::memcpy(&v, at, 2);
      return v;
    }
    case FieldType::kInteger: {
      int16_t v;
      std::memcpy(&v, at, 2);
      return v;
    }
    case FieldType::kLongint: {
      int32_t v;
      std::memcpy(&v, at, 4);
      return v;
    }
    default:
      return *at;
  }
}

// Keeps only the low bytes, so the range must be checked before: -2 as a kInteger becomes
// 0xFFFFFFFE and is stored as FE FF.
void WriteNumber(FieldType type, uint8_t* at, int64_t value) {
  const uint32_t bits = uint32_t(value);  // two's complement, little-endian as the records are
  std::memcpy(at, &bits, TypeBytes(type));
}

std::string JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The characters of the PString at `at`; a length byte claiming more than the room is cut.
std::string_view StoredText(const FieldInfo& field, const uint8_t* at) {
  return {reinterpret_cast<const char*>(at + 1), std::min<size_t>(at[0], field.room)};
}

std::string EntryJson(const FieldInfo& field, const uint8_t* at) {
  switch (field.type) {
    case FieldType::kString:
      return JsonString(Cp437ToUtf8(StoredText(field, at)));
    case FieldType::kBoolean:
      // Any byte other than zero counts as true, not just the 1 that SetNumber writes.
      return *at != 0 ? "true" : "false";
    default:
      return std::to_string(ReadNumber(field.type, at));
  }
}

// Takes an optional sign and then decimal or 0x hex digits: "-0x10" gives -16, and "010" is ten,
// not octal. `value` is set only on success.
bool ParseInteger(std::string_view text, int64_t& value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // Digits must follow the prefix: a bare "0x" stays in base 10 and fails below, where parsing
  // stops at the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // Parsed as unsigned, so from_chars takes no second minus sign and "--5" is refused.
  uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // The whole text must be used up, so "12a" fails. The cap at INT64_MAX keeps both the conversion
  // and the negation below from overflowing.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      magnitude > uint64_t(INT64_MAX)) {
    return false;
  }
  value = negative ? -int64_t(magnitude) : int64_t(magnitude);
  return true;
}

// The words must match exactly and in lower case; "True" is refused.
bool ParseBoolean(std::string_view text, int64_t& value) {
  for (std::string_view yes : {"true", "yes", "on", "1"}) {
    if (text == yes) {
      value = 1;
      return true;
    }
  }
  for (std::string_view no : {"false", "no", "off", "0"}) {
    if (text == no) {
      value = 0;
      return true;
    }
  }
  return false;
}

bool SetString(const FieldInfo& field, std::string_view value, uint8_t* at, std::string& error) {
  std::string bytes;
  if (!Utf8ToCp437(value, bytes)) {
    error = "holds a character that code page 437 does not have";
    return false;
  }
  // The length is measured after conversion, as that is what the field stores: "é" is two bytes in
  // UTF-8 but one in code page 437.
  if (bytes.size() > field.room) {
    error = std::to_string(bytes.size()) + " characters is out of range (the field holds " +
            std::to_string(field.room) + ")";
    return false;
  }
  // The length fits its single byte only as long as field.room is at most 255.
  at[0] = uint8_t(bytes.size());
  std::memcpy(at + 1, bytes.data(), bytes.size());
  return true;
}

bool SetNumber(const FieldInfo& field, std::string_view value, uint8_t* at, std::string& error) {
  int64_t number = 0;
  const bool parsed =
      field.type == FieldType::kBoolean ? ParseBoolean(value, number) : ParseInteger(value, number);
  if (!parsed) {
    const char* what =
        field.type == FieldType::kBoolean ? "' is not true or false" : "' is not a number";
    error = std::string("'").append(value).append(what);
    return false;
  }
  // Booleans pass this check as well, so the range of a boolean field has to include 0 and 1. The
  // record is written only after it.
  if (number < field.min || number > field.max) {
    error = std::string(value) + " is out of range (" + std::to_string(field.min) + " to " +
            std::to_string(field.max) + ")";
    return false;
  }
  WriteNumber(field.type, at, number);
  return true;
}

}  // namespace

std::string FieldJson(const FieldInfo& field, std::span<const uint8_t> record) {
  const uint8_t* base = record.data() + field.offset;
  if (field.count == 1) return EntryJson(field, base);
  // The first entry's number decides the form: a table from 0 gives [a, b], one from 1 gives {"1":
  // a, "2": b}.
  const bool keyed = field.firstIndex != 0;
  std::string out = keyed ? "{" : "[";
  for (size_t i = 0; i < field.count; ++i) {
    if (i > 0) out += ", ";
    if (keyed) out.append("\"").append(std::to_string(field.firstIndex + i)).append("\": ");
    out += EntryJson(field, base + i * field.stride);
  }
  return out + (keyed ? "}" : "]");
}

std::string RecordJson(const FileKindInfo& kind, std::span<const uint8_t> record, int indent) {
  const std::string pad(size_t(indent) + 2, ' ');
  std::string out = "{";
  for (size_t i = 0; i < kind.fields.size(); ++i) {
    const FieldInfo& field = kind.fields[i];
    out += i == 0 ? "\n" : ",\n";
    out += pad + JsonString(field.name) + ": " + FieldJson(field, record);
  }
  return out + "\n" + std::string(size_t(indent), ' ') + "}";
}

bool SetField(const FieldInfo& field, std::optional<size_t> index, std::string_view value,
              std::span<uint8_t> record, std::string& error) {
  size_t entry = 0;
  if (field.count > 1) {
    // With firstIndex 1 and count 4 the last entry is 4, and index 4 becomes entry 3, counted from
    // 0 for the offset below.
    const size_t last = field.firstIndex + field.count - 1;
    if (!index || *index < field.firstIndex || *index > last) {
      error = "needs an entry number from " + std::to_string(field.firstIndex) + " to " +
              std::to_string(last) + ", as in " + std::string(field.name) + "[" +
              std::to_string(field.firstIndex) + "]=...";
      return false;
    }
    entry = *index - field.firstIndex;
  } else if (index) {
    error = "is not a table";
    return false;
  }
  // Nothing checks the span's size here: the caller must pass a whole record of the kind the field
  // belongs to.
  uint8_t* at = record.data() + field.offset + entry * field.stride;
  return field.type == FieldType::kString ? SetString(field, value, at, error)
                                          : SetNumber(field, value, at, error);
}
