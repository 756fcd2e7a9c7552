#pragma once
// The output interface: a table of emission operations that forwards to the emission buffer,
// through which code-generation parts that know no emission buffer (the constant pool among
// them) write their bytes, fixups, labels, jumps and lines.

#include <cstdint>

struct CodeGenState;
struct IRContext;
struct Label;
struct OstrelOutputIntf;
struct Symbol;

struct OstrelOutputOps {
    void (*closeSegment)(OstrelOutputIntf* out);
    void (*outByte)(OstrelOutputIntf* out, std::uint8_t b);
    void (*outBlock)(OstrelOutputIntf* out, const void* bytes, std::int32_t n);
    void (*outDataBE16)(OstrelOutputIntf* out, std::uint16_t v);
    void (*outDataBE32)(OstrelOutputIntf* out, std::uint32_t v);
    void (*outDataBE64)(OstrelOutputIntf* out, std::uint64_t v);
    void (*outDataLE16)(OstrelOutputIntf* out, std::uint16_t v);
    void (*outDataLE32)(OstrelOutputIntf* out, std::uint32_t v);
    void (*outDataLE64)(OstrelOutputIntf* out, std::uint64_t v);
    void (*outFixup)(OstrelOutputIntf* out, std::int32_t code, Symbol* target);
    Label* (*newLabel)(OstrelOutputIntf* out);
    void (*setLabel)(OstrelOutputIntf* out, Label* label);
    void (*outBranch)(OstrelOutputIntf* out, Label* label);
    void (*outCondBranch)(OstrelOutputIntf* out, std::int32_t condition, Label* label);
    void (*outSpecialBranch)(OstrelOutputIntf* out, std::int32_t code, Label* label);
    void (*outAlign)(OstrelOutputIntf* out, std::int32_t alignment, std::uint8_t fill);
    void (*outFixupLabel)(OstrelOutputIntf* out, std::int32_t code, Label* label);
    std::int32_t (*getSegmentSize)(OstrelOutputIntf* out);
    void (*attachAttribute)(OstrelOutputIntf* out, void* attribute);
    void* (*findAttribute)(OstrelOutputIntf* out, std::int32_t key);
    std::uint8_t* (*startProc)(OstrelOutputIntf* out, Symbol* routine, std::int32_t entrySize);
    void (*startConstPool)(OstrelOutputIntf* out, Label* label);
    void (*endProc)(OstrelOutputIntf* out);
    void (*readBlock)(OstrelOutputIntf* out, std::int32_t offset, void* bytes, std::int32_t n);
    void (*rewriteBlock)(OstrelOutputIntf* out, std::int32_t offset, const void* bytes, std::int32_t n);
    void (*startData)(OstrelOutputIntf* out, Symbol* symbol);
    void (*endData)(OstrelOutputIntf* out);
    std::int32_t (*getLabelOffset)(OstrelOutputIntf* out, Label* label);
    void (*outLineNum)(OstrelOutputIntf* out, std::int32_t line);
    void (*outLineNumLive)(OstrelOutputIntf* out, std::int32_t line, std::uint32_t live);
};
static_assert(sizeof(OstrelOutputOps) == 30 * sizeof(void*), "thirty operations");

struct OstrelOutputIntf {
    OstrelOutputOps ops[1];  // a copy of ostrelOutputIntfVTab
    IRContext* context;
    CodeGenState* state;
    std::int32_t reserved0;
    Symbol* symbol;  // set by the start operations
    void* reserved1[3];
    std::uint8_t inTable;  // the routine-start operation uses StartProcInTable
};

extern const OstrelOutputOps ostrelOutputIntfVTab;

// Fixup codes of outFixup and their kinds; branch codes of outSpecialBranch; label codes of
// outFixupLabel.
enum : std::int32_t {
    kOutFixAbs32 = 9,
    kOutFixRel32 = 10,
    kOutFixImportAbs32 = 11,
    kOutFixWeakAbs32 = 13,
    kOutFixAbs64 = 19,
    kOutFixUnsupported = 20,
    kOutFixImageRel32 = 21,
    kOutFixImportRel32 = 23,
    kOutFixRefOnly = 24,
    kOutBranchJcxz = 26,
    kOutBranchLoop = 27,
    kOutBranchLoope = 28,
    kOutBranchLoopne = 29,
    kOutLabelProc = 0,
    kOutLabelDisp8 = 31,
    kOutLabelDisp16 = 32,
    kOutLabelDisp32 = 33,
    kOutLabelDisp24 = 34,
};

OstrelOutputIntf* NewOstrelOutputIntf(IRContext* context, CodeGenState* state);
void FreeOstrelOutputIntf(OstrelOutputIntf* out);
// n zero bytes through the block operation, in pieces of 16.
void OutBlockZero(OstrelOutputIntf* out, std::int32_t n);

// Internal-error numbers (tag "NI").
enum : int {
    kNiFixupCode20 = 23639,
    kNiFixupCode = 23645,
    kNiSpecialBranch = 23687,
    kNiLabelCode = 23707,
};
