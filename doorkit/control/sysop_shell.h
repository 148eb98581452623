// The sysop's Alt-J: he leaves for a DOS shell while the caller waits.
#pragma once

// Tells the caller the sysop has gone, runs an interactive command interpreter whose prompt
// says how to come back, drops what piled up on both sides meanwhile and thanks the caller.
void SysopShell();
