// The kit's start-up: every door calls DoorStart once, after reading its own settings and
// before anything is shown to the caller.
//
// TEMPORARY STAND-IN: this start-up only chains the kit's exit procedure and stays local
// (no command line, no drop files, no port). The door-control work replaces it with the
// full start-up.
#pragma once

void DoorStart();
