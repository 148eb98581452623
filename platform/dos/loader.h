// The program loader (4B00h, 4Dh): a DOS child program is a host program run as a process
// of its own, never through a host shell.
//
// The child gets, as a DOS child does: the environment block of the parameter block (segment
// 0: a copy of the parent's), the command tail split into its arguments as DOS programs split
// it (blanks and TABs separate, double quotes group and are dropped), the current directory
// of the current drive as its working directory, and handles 0-2 of the parent's handle table
// as its standard input, output and error (a handle opened "not inherited" reaches it closed).
// Handles that are the console reach the sysop's terminal while the console stands aside (a
// pty carried to the terminal attached at the console's socket), the null device when there
// is no terminal; a serial device (COM1-COM4, AUX) reaches the
// port's wired line, the bytes carried between the child and the line while it runs (the
// telnet protocol kept, the caller's keys unrewritten, the UART off the line meanwhile). Every
// wired line among COM1-COM4 is also the child's to open by name: its end is at a descriptor
// from 3 on, named in the child's environment ("DELKOR_LINES=COM1:3"), so that the command
// interpreter's "<COM1" reaches the line its ">COM1" does. Signal dispositions the parent
// changed are reset in the child.
//
// The child leads a process group of its own, and it ends as a DOS machine losing carrier
// would see it: the group is hung up (SIGHUP), and killed when it has not gone 2 s later. A
// call that ends hangs it up at once when the line is one of its standard handles, half a
// second after that end is shut when it reached the line only by name (time to read to the
// end and end by itself). A program that ends while its child runs hangs the child up first
// of all, in its exit chain: a further signal cuts that wait short, and the kill follows.
//
// While the child runs, DOS has made it the current program: its environment copy and its
// PSP (the largest free block) are blocks of its own, freed when it ends. Memory too small
// for them is error 8; a file that is not a host program (an ELF file or a script the host
// may execute) is error 11.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc/machine.h"

namespace dos {

// Offsets in the loader's parameter block.
constexpr uint16_t kExecEnvironment = 0x00, kExecTail = 0x02, kExecFcb1 = 0x06, kExecFcb2 = 0x0A;

// How a child ended, the high byte of 4Dh's word.
constexpr uint8_t kEndNormal = 0, kEndCtrlC = 1, kEndCriticalError = 2, kEndResident = 3;

// 4B00h: loads the program and runs it to its end. A child ended by SIGINT, SIGTERM, SIGHUP
// or SIGQUIT ended as by Ctrl-C (code 0); one ended by any other signal as by a critical
// error (code 0). Returns a DOS error; 0 once the child ran.
uint16_t Execute(std::string_view program, pc::FarPtr parameterBlock);

// 4Dh: the last child's termination word (how it ended in the high byte, its exit code in
// the low byte), once; 0 after that, as DOS gives it.
uint16_t ChildReturnCode();

// Called at every idle point while a child runs, with the current program the child (tests
// act there as the child would on DOS).
void SetChildWatcher(void (*watcher)());

}  // namespace dos
