// Whole-file reads and replacements that never leave a partial file behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, std::string& error);

// Writes `data` to a new file in the same directory, flushes it to disk and renames it over
// `path` (keeping the old file's permissions and owner), so `path` holds either its old or
// its new content, whatever happens. A symbolic link is followed to the file it leads to.
// With `create`, refuses when `path` already exists.
bool ReplaceFile(const std::string& path, const std::vector<uint8_t>& data, bool create,
                 std::string& error);
