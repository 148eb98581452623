// Reading and changing one field of a record image, and its JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tools/delkor-drop/record_fields.h"

// The field's value as JSON: a string, a number, true/false, or for a table an array
// (numbered from 0) or an object keyed by the entries' numbers (numbered from 1).
std::string FieldJson(const FieldInfo& field, std::span<const uint8_t> record);
// The whole record as a JSON object, `indent` blanks in front of each line but the first.
std::string RecordJson(const FileKindInfo& kind, std::span<const uint8_t> record, int indent);

// Sets the field (entry `index` of a table, counted as the kit counts it) from its text on
// the command line. On a value out of range or of the wrong form, returns false with the
// reason in `error` and leaves the record as it was. Bytes of a string slot after the new
// text are kept.
bool SetField(const FieldInfo& field, std::optional<size_t> index, std::string_view value,
              std::span<uint8_t> record, std::string& error);
