// The output interface's operations over the emission buffer.

#include "output_interface.h"

#include <cstring>

#include "branch_records.h"
#include "code_emitters.h"
#include "code_gen_context.h"
#include "diagnostics.h"
#include "emission_buffer.h"
#include "fixups.h"
#include "line_numbers.h"
#include "symbol.h"

namespace {

void BigEndian(std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) GenByte(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint8_t FixupKindOfCode(std::int32_t code) {
    switch (code) {
        case kOutFixAbs32: return fixAbs32;
        case kOutFixRel32: return fixRel32;
        case kOutFixImportAbs32: return fixImportAbs32;
        case kOutFixWeakAbs32: return fixWeakAbs32;
        case kOutFixAbs64: return fixAbs64;
        case kOutFixImageRel32: return fixImageRel32;
        case kOutFixImportRel32: return fixImportRel32;
        case kOutFixRefOnly: return fixRefOnly;
        case kOutFixUnsupported: InternalError("NI", kNiFixupCode20);
        default: InternalError("NI", kNiFixupCode);
    }
}

const OstrelOutputOps kOps = {
    [](OstrelOutputIntf*) {},
    [](OstrelOutputIntf*, std::uint8_t b) { GenByte(b); },
    [](OstrelOutputIntf*, const void* bytes, std::int32_t n) { GenBlock(bytes, n); },
    [](OstrelOutputIntf*, std::uint16_t v) { BigEndian(v, 2); },
    [](OstrelOutputIntf*, std::uint32_t v) { BigEndian(v, 4); },
    [](OstrelOutputIntf*, std::uint64_t v) { BigEndian(v, 8); },
    [](OstrelOutputIntf*, std::uint16_t v) { GenWord(v); },
    [](OstrelOutputIntf*, std::uint32_t v) { GenLong(v); },
    [](OstrelOutputIntf*, std::uint64_t v) {
        GenLong(static_cast<std::uint32_t>(v));
        GenLong(static_cast<std::uint32_t>(v >> 32));
    },
    [](OstrelOutputIntf*, std::int32_t code, Symbol* target) { GenFixup(FixupKindOfCode(code), target); },
    [](OstrelOutputIntf*) { return NewLabel(); },
    [](OstrelOutputIntf*, Label* label) { SetLabel(label); },
    [](OstrelOutputIntf*, Label* label) { GenBra(label); },
    [](OstrelOutputIntf*, std::int32_t condition, Label* label) { GenBcc(condition, label); },
    [](OstrelOutputIntf*, std::int32_t code, Label* label) {
        switch (code) {
            case kOutBranchJcxz: GenJcx(0xE3, label); break;
            case kOutBranchLoop: GenJcx(0xE2, label); break;
            case kOutBranchLoope: GenJcx(0xE1, label); break;
            case kOutBranchLoopne: GenJcx(0xE0, label); break;
            default: InternalError("NI", kNiSpecialBranch);
        }
    },
    [](OstrelOutputIntf*, std::int32_t alignment, std::uint8_t fill) { GenAlign(alignment, fill); },
    [](OstrelOutputIntf*, std::int32_t code, Label* label) {
        switch (code) {
            case kOutLabelProc: GenFixPC(label); break;
            case kOutLabelDisp8: GenFixPCDisp8(label); break;
            case kOutLabelDisp16: GenFixPCDisp16(label); break;
            case kOutLabelDisp32: GenFixPCDisp32(label); break;
            case kOutLabelDisp24: GenFixPCDisp24(label); break;
            default: InternalError("NI", kNiLabelCode);
        }
    },
    [](OstrelOutputIntf*) { return CodeOffset(); },
    [](OstrelOutputIntf*, void*) {},
    [](OstrelOutputIntf*, std::int32_t) -> void* { return nullptr; },
    [](OstrelOutputIntf* out, Symbol* routine, std::int32_t entrySize) {
        out->symbol = routine;
        return out->inTable ? StartProcInTable(routine, entrySize) : StartProc(routine, entrySize);
    },
    [](OstrelOutputIntf*, Label* label) { StartConstPool(label); },
    [](OstrelOutputIntf*) {},
    [](OstrelOutputIntf*, std::int32_t offset, void* bytes, std::int32_t n) {
        if (n > 0) std::memcpy(bytes, objOutState.tabs[kTabCode].base + offset, static_cast<std::size_t>(n));
    },
    [](OstrelOutputIntf*, std::int32_t offset, const void* bytes, std::int32_t n) {
        if (n > 0) std::memcpy(objOutState.tabs[kTabCode].base + offset, bytes, static_cast<std::size_t>(n));
    },
    [](OstrelOutputIntf* out, Symbol* symbol) {
        out->symbol = symbol;
        GenFixStart(symbol);
    },
    [](OstrelOutputIntf*) { GenFixEnd(); },
    [](OstrelOutputIntf* out, Label* label) {
        return label->offset - (out->symbol ? static_cast<std::int32_t>(out->symbol->value) : 0);
    },
    [](OstrelOutputIntf*, std::int32_t line) { GenLineNum(line); },
    [](OstrelOutputIntf*, std::int32_t line, std::uint32_t live) { GenLineNumLive(line, live); },
};

}  // namespace

const OstrelOutputOps ostrelOutputIntfVTab = kOps;

OstrelOutputIntf* NewOstrelOutputIntf(IRContext* context, CodeGenState* state) {
    auto* out = static_cast<OstrelOutputIntf*>(IRMemAlloc(context, sizeof(OstrelOutputIntf)));
    std::memset(static_cast<void*>(out), 0, sizeof *out);
    out->ops[0] = ostrelOutputIntfVTab;
    out->context = context;
    out->state = state;
    return out;
}

void FreeOstrelOutputIntf(OstrelOutputIntf* out) {
    if (out) IRMemFree(out->context, out);
}

void OutBlockZero(OstrelOutputIntf* out, std::int32_t n) {
    static const std::uint8_t kZeros[16] = {};
    for (; n > 0; n -= 16) out->ops->outBlock(out, kZeros, n < 16 ? n : 16);
}
