#include "platform/dos/find.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/dos/host_attributes.h"
#include "platform/dos/paths.h"

namespace dos {

namespace {

struct Found {
  std::string name;  // 8.3, upper case
  uint8_t attr;
  uint16_t time, date;
  uint32_t size;
};

// DOS never says when a search is over, so searches live in a small ring of slots; the
// SearchRec's own bytes name the slot, its generation and the next entry.
struct Search {
  uint16_t generation = 0;
  std::vector<Found> found;
};
constexpr int kSlots = 16;
std::array<Search, kSlots> searches;
int nextSlot = 0;
uint16_t generations = 0;
constexpr uint8_t kMagic = 0xD5;

// Splits a valid 8.3 name into its blank-padded 11-character form; false when it is none.
bool Fields(std::string_view name, bool wildcards, char (&out)[11]) {
  std::memset(out, ' ', sizeof out);
  if (name == "." || name == "..") {
    std::memcpy(out, name.data(), name.size());
    return true;
  }
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (ext.find('.') != std::string_view::npos) return false;
  auto fill = [&](std::string_view part, char* field, size_t width) {
    for (size_t i = 0; i < part.size(); ++i) {
      unsigned char c = part[i];
      if (c == '*' && wildcards) {
        std::fill(field + i, field + width, '?');
        return true;
      }
      if (c <= ' ' || std::strchr("\"/\\[]:|<>+=;,", c) || (!wildcards && (c == '*' || c == '?'))) {
        return false;
      }
      field[i] = char(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    return true;
  };
  return fill(base, out, 8) && fill(ext, out + 8, 3);
}

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) {
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  }
  return u;
}

void Fill(SearchRec& rec, int slot, uint32_t next) {
  const Search& search = searches[slot];
  const Found& f = search.found[next];
  std::memset(&rec, 0, sizeof rec);
  rec.fill[0] = kMagic;
  rec.fill[1] = uint8_t(slot);
  std::memcpy(rec.fill + 2, &search.generation, 2);
  uint32_t after = next + 1;
  std::memcpy(rec.fill + 4, &after, 4);
  rec.attr = f.attr;
  rec.time = f.time;
  rec.date = f.date;
  rec.size = f.size;
  std::memcpy(rec.name, f.name.data(), std::min<size_t>(f.name.size(), 12));
}

}  // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  char n[11], p[11];
  if (!Fields(name, false, n) || !Fields(pattern, true, p)) return false;
  for (int i = 0; i < 11; ++i) {
    if (p[i] != '?' && p[i] != n[i]) return false;
  }
  return true;
}

uint16_t FindFirst(std::string_view pattern, uint16_t attr, SearchRec& rec) {
  std::memset(&rec, 0, sizeof rec);
  size_t cut = pattern.find_last_of("\\/");
  if (cut == std::string_view::npos && pattern.size() >= 2 && pattern[1] == ':') cut = 1;
  std::string_view dir = ".", mask = pattern;
  if (cut != std::string_view::npos) {
    dir = pattern.substr(0, cut + 1);
    mask = pattern.substr(cut + 1);
  }
  HostPath where;
  if (uint16_t error = ResolvePath(dir, Need::kExisting, where)) {
    return Report(error == kFileNotFound ? kPathNotFound : error);
  }
  if (!where.isDirectory) return Report(kPathNotFound);
  if (mask.empty()) mask = "*.*";
  if (attr == kAttrVolume) return Report(kNoMoreFiles);  // host drives carry no label

  Search search;
  search.generation = ++generations;
  DIR* d = opendir(where.path.c_str());
  if (!d) return Report(kPathNotFound);
  while (dirent* e = readdir(d)) {
    std::string host = e->d_name;
    bool dots = host == "." || host == "..";
    if (dots && where.parts.empty()) continue;  // a drive's root has no "." and ".."
    char fields[11];
    if (!Fields(host, false, fields)) continue;
    std::string name = Upper(host);
    if (!MatchesPattern(name, mask)) continue;
    struct stat st;
    if (stat((where.path + "/" + host).c_str(), &st) != 0) continue;
    uint8_t a = HostAttributes(st);
    if (host[0] == '.' && !dots) a |= kAttrHidden;
    // Plain files always match; hidden, system and directory entries only when asked for.
    if (a & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~attr) continue;
    Found f{name, a, 0, 0, S_ISDIR(st.st_mode) ? 0 : uint32_t(st.st_size)};
    DosTimeOf(st.st_mtime, f.time, f.date);
    search.found.push_back(f);
  }
  closedir(d);
  std::sort(search.found.begin(), search.found.end(),
            [](const Found& a, const Found& b) { return a.name < b.name; });
  if (search.found.empty()) return Report(kNoMoreFiles);
  int slot = nextSlot;
  nextSlot = (nextSlot + 1) % kSlots;
  searches[slot] = std::move(search);
  Fill(rec, slot, 0);
  return Report(kOk);
}

uint16_t FindNext(SearchRec& rec) {
  uint16_t generation;
  uint32_t next;
  std::memcpy(&generation, rec.fill + 2, 2);
  std::memcpy(&next, rec.fill + 4, 4);
  int slot = rec.fill[1];
  if (rec.fill[0] != kMagic || slot >= kSlots || searches[slot].generation != generation ||
      next >= searches[slot].found.size()) {
    return Report(kNoMoreFiles);
  }
  Fill(rec, slot, next);
  return Report(kOk);
}

}  // namespace dos
