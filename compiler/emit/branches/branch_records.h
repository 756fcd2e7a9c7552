#pragma once
// Branch records: every jump of a routine is emitted in its long form and noted here, with the
// labels it goes to, the PC-relative references to labels, alignment requests, the constant
// pool's start and listing comments, so that the routine's end can thread, remove, invert and
// shorten its jumps and rewrite the code in place. The table holds one routine at a time.

#include <cstdint>

struct Symbol;

enum BranchKind : std::uint8_t {
    braDroppedBcc = 0,
    braBcc = 1,
    braShortBcc = 2,
    braDroppedBra = 6,
    braBra = 7,
    braShortBra = 8,
    braJcx = 12,
    braProcRel64 = 22,
    braPCDisp8 = 23,
    braPCDisp16 = 24,
    braPCDisp24 = 25,
    braPCDisp32 = 26,
    braProcRel32 = 27,
    braLabel = 28,
    braProcStart = 29,
    braProcEnd = 30,
    braTail = 31,
    braConstPool = 32,
    braComment = 35,
    braAlign = 37,
};
// Kinds up to this one refer to a label.
constexpr std::uint8_t kLastBranchKind = braProcRel32;

struct Label {
    std::int32_t offset;        // kLabelUnplaced until placed
    std::int32_t recordOffset;  // byte offset of the label's record; 0 while not placed
};
constexpr std::int32_t kLabelUnplaced = 0x7FFF;

struct BranchRec {
    std::uint8_t kind;
    std::uint8_t fillFlag;    // alignment: nonzero pads with no-ops, 0 with zero bytes
    std::int32_t param;       // condition, opcode, alignment or entry-area size
    std::int32_t len;         // code bytes up to the next record
    void* target;             // the Label; for alignment the current padding as an integer
    std::int32_t fixupIndex;  // fill of the fixup table when made
    std::int32_t lineIndex;   // fill of the line table when made
    std::uint32_t refCount;   // labels: branches and references to them
    const char* comment;
};

inline Label* LabelOf(const BranchRec& r) { return static_cast<Label*>(r.target); }

// The records of the current routine and their number.
BranchRec* BranchRecords();
std::int32_t BranchRecordCount();
// The record a label is placed at.
BranchRec* LabelRecord(const Label* label);

Label* NewLabel();
BranchRec* GenBraRec(std::uint8_t kind, std::int32_t param, Label* target);
void SetLabel(Label* label);
void GenBra(Label* label);
void GenBcc(std::int32_t condition, Label* label);
void GenJcx(std::int32_t opcode, Label* label);
void GenFixPCDisp8(Label* label);
void GenFixPCDisp16(Label* label);
void GenFixPCDisp24(Label* label);
void GenFixPCDisp32(Label* label);
void GenFixPC(Label* label);
// The same for a 64-bit field (an 8-byte address of a label): the whole field is added to, so
// that a negative addend carries into its upper half.
void GenFixPC64(Label* label);
void GenAlign(std::int32_t alignment, std::uint8_t fillFlag);
void StartConstPool(Label* label);
void GenComment(const char* text);
// Starts a routine: its block (StartProc only), a fresh table and entrySize reserved bytes for
// the entry code patched in at the end; the reserved bytes.
std::uint8_t* StartProc(Symbol* routine, std::int32_t entrySize);
std::uint8_t* StartProcInTable(Symbol* routine, std::int32_t entrySize);
// Ends the routine: entryCount entry bytes (none: entryBytes null) go to the end of the
// reserved area, the jumps are optimised, the code rewritten and, with the listing option, listed.
void EndProcInTable(Symbol* routine, std::int32_t entryCount, const std::uint8_t* entryBytes);
void PatchEntryCode(std::int32_t start, std::int32_t n, const std::uint8_t* bytes);

// Internal-error numbers (tag "O").
enum : int {
    kONoAlignedTarget = 2014,
    kONoProcStart = 2639,
    kOEntryTooLarge = 2641,
};
