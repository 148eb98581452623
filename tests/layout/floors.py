#!/usr/bin/python3
"""The floors of the virtual PC: a room of platform/ includes only itself and the rooms below
it (boot → dos → host → xmem → pc), the headers at platform/'s top, and nothing of the kit or
anything else outside platform/. Every include that breaks this is named with its place.

usage: floors.py [PLATFORM_DIR]"""

import os
import re
import sys

FLOORS = ["pc", "xmem", "host", "dos", "boot"]  # bottom to top
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def floor_of(path):
    """The floor of a path under platform/; -1 for the files at its top."""
    parts = path.split("/")
    return FLOORS.index(parts[0]) if len(parts) > 1 else -1


def faults(platform):
    for top, dirs, files in os.walk(platform):
        dirs.sort()
        for name in sorted(files):
            path = os.path.relpath(os.path.join(top, name), platform)
            if not name.endswith((".h", ".cpp")):
                continue
            room = path.split("/")[0] if "/" in path else None
            if room is not None and room not in FLOORS:
                yield "%s: room %s/ is not on any floor" % (path, room)
                continue
            place = room + "/" if room else "platform/"
            with open(os.path.join(platform, path), encoding="utf-8") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    included = match.group(1)
                    where = "%s:%d: %s" % (path, number, included)
                    if not included.startswith("platform/"):
                        yield where + " lies outside platform/"
                        continue
                    target = included[len("platform/"):]
                    target_room = target.split("/")[0] if "/" in target else None
                    if target_room is not None and target_room not in FLOORS:
                        yield where + " is in no room on the floors"
                    elif floor_of(target) > floor_of(path):
                        yield where + " lies on a floor above " + place


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    platform = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "platform")
    found = list(faults(platform))
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
