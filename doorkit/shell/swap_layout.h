// The records of swapped execution as they lie in memory and in the swap image: the swap
// control block, the block descriptor and the resident area at the start of the door's PSP.
#pragma once

#include <cstddef>
#include <cstdint>

// Method flags of `RunProgram`.
constexpr uint16_t kSwapToEms = 0x0001;
constexpr uint16_t kSwapToXms = 0x0002;
constexpr uint16_t kSwapToFile = 0x0004;
constexpr uint16_t kXmsFirst = 0x0010;
constexpr uint16_t kHiddenSwapFile = 0x0040;
constexpr uint16_t kUniqueSwapFile = 0x0080;  // set by RunProgram: DOS names the swap file
constexpr uint16_t kNoFileReserve = 0x0100;
constexpr uint16_t kNoReserveOnNetwork = 0x0200;
constexpr uint16_t kKeepEnvironment = 0x4000;  // set by RunProgram: the environment stays

// Swap kinds.
constexpr uint8_t kSwapPlain = 0, kSwapEms = 1, kSwapXms = 2, kSwapFile = 4;
constexpr uint8_t kSwapChain = 0xFF;    // also: nothing could be prepared
constexpr uint8_t kSwapOverlap = 0xFE;  // the resident area overlaps the swap code

// Result codes of `RunProgram` besides a child's termination word.
constexpr uint16_t kNoSwapSpace = 0x0101;
constexpr uint16_t kResidentOverlap = 0x0102;
constexpr uint16_t kProgramNotFound = 0x0200;  // + the negated `ProgramKind`
constexpr uint16_t kLoaderRefused = 0x0300;    // + the DOS error
constexpr uint16_t kNoEnvironmentBlock = 0x0400;
constexpr uint16_t kBadSwapKind = 0x0500;
constexpr uint16_t kBlockLost = 0x0501;
constexpr uint16_t kSwapWriteFailed = 0x0502;
constexpr uint16_t kRedirectionFailed = 0x0600;  // + the DOS error when a file fails

// The resident area: the first 88 paragraphs from the PSP, never swapped.
constexpr uint16_t kResidentParagraphs = 88;
constexpr uint16_t kSaveStart = 0x005C, kSaveLength = 0x0580 - 0x005C;  // 1316 bytes

// Offsets in the resident area.
constexpr uint16_t kResDoorStack = 0x005C;
constexpr uint16_t kResFcb1 = 0x0060, kResFcb2 = 0x0070;
constexpr uint16_t kResOwnTail = 0x0080;
constexpr uint16_t kResExecBlock = 0x0082;
constexpr uint16_t kResStackAtJump = 0x0090;
constexpr uint16_t kResDivideVector = 0x0092;
constexpr uint16_t kResHandleTable = 0x0096;
constexpr uint16_t kResHandleCount = 0x00AA;
constexpr uint16_t kResHandleAddress = 0x00AC;
constexpr uint16_t kResDuplicateEntries = 0x00B0;  // table entries 5 to 10
constexpr uint16_t kResSavedStdHandles = 0x00B6;   // a word per handle, 0FFFFh: none
constexpr uint16_t kResProgramPath = 0x00BC;
constexpr uint16_t kResTail = 0x010E;
constexpr uint16_t kResStackTop = 0x028E;
constexpr uint16_t kResControlBlock = 0x028F;
constexpr uint16_t kResDescriptor = 0x02F3;
constexpr uint16_t kResXmsMove = 0x0303;
constexpr uint16_t kResLoaderAx = 0x0313;
constexpr uint16_t kResLoaderFlags = 0x0315;
constexpr uint16_t kResRecreateAddress = 0x0317;
constexpr uint16_t kResRecreate = 0x031A;
constexpr uint16_t kResEntry = 0x0406;
constexpr uint16_t kResSwapIn = 0x04D0;
constexpr uint16_t kResEnvironment = 0x0580;
constexpr uint16_t kResPathRoom = 82;
constexpr uint16_t kResDivideReturn = kResEntry - 1;            // an interrupt return
constexpr uint16_t kResCodeLength = kResSwapIn - kResRecreate;  // 438
constexpr uint16_t kSwapInLength = 168;

// The resident stack at the jump: the far address the door resumes at, pushed below its top.
constexpr uint16_t kResStackAtResume = kResStackTop - 4;
// The door's own stack pointer as the resident area records it: the top of the door's first
// segment, where DOS starts the stack of a program that brings none of its own.
constexpr uint16_t kDoorStackPointer = 0xFFFE;

// Where the stub's code and the save area lie in the door's main block, in paragraphs from the
// PSP the door was loaded with: above the resident area, in the memory that is swapped.
constexpr uint16_t kStubParagraph = 0x0100;

#pragma pack(push, 1)
// The swap control block: what the resident code needs to find the door's memory and its
// swap space again.
struct SwapControl {
  uint32_t xmsEntry;       // XMS driver entry point
  uint16_t scanStart;      // control block where the search for further blocks starts
  uint16_t ownBlock;       // control block of the door's main block (PSP - 1)
  uint16_t envBlock;       // control block of the door's environment block
  uint16_t keptEnv;        // the environment's control block when it stays resident, else 0
  uint16_t pageFrame;      // EMS page frame segment
  uint16_t swapHandle;     // EMS, XMS or file handle; 0FFFFh once the file is closed
  uint16_t furtherBlocks;  // blocks the door owns besides its main block
  uint8_t swapKind;
  char swapFileName[81];  // NUL-terminated
};

// One block to move.
struct BlockDescriptor {
  uint16_t mcb;         // control block segment
  uint16_t size;        // paragraphs, as its control block records them
  uint16_t dataOffset;  // offset of the moved data from the control block's segment
  uint16_t paragraphs;  // paragraphs moved
  uint16_t following;   // blocks that follow
  uint8_t zero[6];
};

// The extended-memory move request (driver function 0Bh).
struct XmsMove {
  uint32_t length;
  uint16_t sourceHandle;
  uint32_t sourceOffset;
  uint16_t destHandle;  // 0: conventional memory, the offset is a far address
  uint32_t destOffset;
};
#pragma pack(pop)

static_assert(sizeof(SwapControl) == 100 && offsetof(SwapControl, scanStart) == 4 &&
              offsetof(SwapControl, swapHandle) == 14 && offsetof(SwapControl, swapKind) == 18 &&
              offsetof(SwapControl, swapFileName) == 19);
static_assert(sizeof(BlockDescriptor) == 16 && offsetof(BlockDescriptor, following) == 8);
static_assert(sizeof(XmsMove) == 16 && offsetof(XmsMove, destHandle) == 10);
static_assert(kResControlBlock + sizeof(SwapControl) == kResDescriptor);
static_assert(kResDescriptor + sizeof(BlockDescriptor) == kResXmsMove);
static_assert(kResCodeLength == 438 && kResSwapIn + kSwapInLength <= kResEnvironment);

// The main block's data starts after its control paragraph and the resident area.
constexpr uint16_t kMainDataOffset = 0x10 + kResidentParagraphs * 16;  // 0x0590
