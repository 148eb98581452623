// Replacing a file's content in one step: the new content goes to a new file in the same
// directory, is flushed to disk and renamed over the old one, so whoever looks at the name,
// and whatever happens to the program meanwhile, finds either the old content or the new,
// never a mix. Failures return false with errno telling why.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace host {

struct Replacement {
  std::string path;  // the file that is replaced
  std::string temp;  // the new file beside it, until it takes the file's place
  int fd = -1;       // the new file, open for reading and writing
};

// The file a name stands for: symbolic links followed to the file they lead to, so a link
// the sysop placed stays a link; a name that leads nowhere stays as it is.
std::string FileBehind(const std::string& path);

// Makes the new file beside `path` (which is taken as it is: pass FileBehind's answer).
bool BeginReplacement(const std::string& path, Replacement& r);
// Writes all of `data` to the new file (ENOSPC or EFBIG when the disk takes less).
bool WriteReplacement(Replacement& r, const void* data, size_t size);
// Gives the new file the permissions of `like` and, with `owner`, its owner and group
// (EPERM when this program may not give them).
bool TakeOverMode(Replacement& r, const struct stat& like, bool owner);
// Flushes the new file to disk and renames it over the path; with `noReplace`, refuses
// (EEXIST) when the path exists meanwhile. The directory is flushed too, so the rename is on
// disk. The new file stays open as r.fd.
bool CommitReplacement(Replacement& r, bool noReplace);
// Removes the new file when it was not committed, and closes it.
void EndReplacement(Replacement& r);

}  // namespace host
