// The sysop's Alt-T: a file name typed into the status rows, then that file shown to both
// sides.
#pragma once

// Asks on the status rows for a file name, read from the local keyboard alone (printable
// characters up to 76, Backspace, Enter, Esc to give up), brings the page last drawn back,
// and shows the file with paging when it exists. Before any page was drawn the prompt rows
// stay as the bar.
void SysopTypeFile();
