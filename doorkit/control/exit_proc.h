// The kit's exit procedure: every end of a door, run-time errors included, passes through it.
#pragma once

// Installed in the program's exit-procedure chain by DoorStart; the platform's program end
// calls it, never the door. Puts the previous exit procedure back, writes the drop files
// back, reports a run-time error (and then ends with exit code 0 instead of the error
// number), and leaves the DOS open mode, the video mode, the text attribute and the cursor
// as the door found them.
void DoorExitProc();
