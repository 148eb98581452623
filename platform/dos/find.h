// Directory search (4Eh/4Fh): wildcards "*" and "?" on 8.3 names, an attribute filter, the
// result in a disk transfer area laid out as DOS fills it (and the run-time library's
// SearchRec).
//
// Host names that are no valid 8.3 name are not seen; names come back in upper case, in
// name order; "." and ".." come with subdirectories when directories are asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dos {

#pragma pack(push, 1)
struct SearchRec {
  uint8_t fill[21];  // 00: the search's own state
  uint8_t attr;      // 21
  uint16_t time;     // 22: DOS time of the last write
  uint16_t date;     // 24: DOS date
  uint32_t size;     // 26
  char name[13];     // 30: "NAME.EXT" and a zero byte
};
#pragma pack(pop)
static_assert(sizeof(SearchRec) == 43);
static_assert(offsetof(SearchRec, attr) == 21 && offsetof(SearchRec, time) == 22 &&
              offsetof(SearchRec, date) == 24 && offsetof(SearchRec, size) == 26 &&
              offsetof(SearchRec, name) == 30);

// Normal and read-only/archive files always match; hidden, system and directory entries only
// when `attr` has their bit; a volume-label search finds nothing. Error 18 when nothing
// matches, 3 when the directory is missing.
uint16_t FindFirst(std::string_view pattern, uint16_t attr, SearchRec& rec);
// Error 18 after the last match.
uint16_t FindNext(SearchRec& rec);

// Whether an 8.3 name matches a DOS wildcard pattern (both without path).
bool MatchesPattern(std::string_view name, std::string_view pattern);

}  // namespace dos
