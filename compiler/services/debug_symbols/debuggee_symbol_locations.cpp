// Symbol locations in the stopped debuggee.

#include "debuggee_symbol_locations.h"

#include "line_iteration.h"

#include <cstring>

#include "call_frames.h"
#include "call_stack_symbols.h"
#include "debug_symbol_services.h"
#include "debuggee_access.h"
#include "debuggee_runtime_routines.h"
#include "debuggee_values_read.h"
#include "diagnostics.h"
#include "evaluator_services.h"
#include "expression_evaluation.h"
#include "expression_values.h"
#include "line_iteration.h"
#include "line_table_symbols.h"
#include "name_hash.h"
#include "process_state.h"
#include "symbol.h"
#include "symbol_table.h"
#include "target_pointer.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_symbols.h"

namespace {

constexpr std::int32_t kMsgVarInaccessible = ErrId(253);  // E2171
// A symbol's flag bits: held in a register, addressed in the frame, its address taken.
constexpr std::uint8_t kHeldInRegister = 0x08;
constexpr std::uint8_t kFrameAddressed = 0x10;
constexpr std::uint8_t kAddressTaken = 0x20;
constexpr std::int32_t kVarLocItem = 16;
constexpr std::int32_t kVarLocHeaderBytes = 32;

#ifdef QX_TARGET_X86
// The code generator's pairs: 111 EDX:EAX, 112 ECX:EBX, 113 ESI:EDI, in its register numbering.
constexpr std::int32_t kX86PairFirst = 111;
constexpr std::int32_t kX86PairLast = 113;
constexpr std::int32_t kX86PairLow[] = {0, 3, 5};
constexpr std::int32_t kX86PairHigh[] = {1, 2, 4};
bool IsPairCode(std::int32_t code) { return code >= kX86PairFirst && code <= kX86PairLast; }
#else
bool IsPairCode(std::int32_t code) { return code >= kRegPairFirst && code <= kRegPairLast; }
#endif

bool HoldsRegisterType(const TypeRecord* t) {
    return t && (t == regType8 || t == regType16 || t == regType32 || t == regType64);
}

bool ListHolds(const Symbol* list, const Symbol* sym) {
    for (const Symbol* s = list; s; s = s->next)
        if (s == sym) return true;
    return false;
}

// The frame whose routine declares the symbol, from the current frame outwards.
CallFrame* FrameHolding(Symbol* sym) {
    CallFrame* frames = CallFrames();
    std::int32_t count = processState.frameCount;
    if (!frames || count <= 0) return nullptr;
    std::int32_t first = 0;
    if (auto* current = static_cast<CallFrame*>(processState.currentFrame))
        if (current >= frames && current < frames + count) first = static_cast<std::int32_t>(current - frames);
    for (std::int32_t i = first; i < count; ++i) {
        CallFrame& f = frames[i];
        if (!f.routine) continue;
        const bool routine = f.routine->type && f.routine->type->form == kFormProcedure;
        if (routine && ListHolds(f.routine->type->proc.params, sym)) return &f;
        // A unit's body holds the unit's own variables that live in registers while it runs; the
        // body of a unit read from its file is the unit's own symbol.
        const bool body = (routine && IsMainBlockRoutine(f.routine)) || IsLoadedUnitBody(f.unit, f.routine);
        if (sym->level == 0 && body && f.unit && f.unit->unitScope && ListHolds(f.unit->unitScope->symList, sym))
            return &f;
    }
    return nullptr;
}

// Where the calling convention put a parameter of a routine stopped on its first instruction;
// false when the entry list has no record of it.
bool EntryParmLocation(const CallFrame& f, Symbol* sym, ValueLocation* out) {
    bool found = false;
    for (auto* l = static_cast<const ParmLoc*>(processState.local.entryParms); l; l = l->next) {
        bool same =
            l->symbol == sym || (l->kind == kParmLocOwnSymbol && l->symbol && NameCmp(l->symbol->name, sym->name) == 0);
        if (!same) continue;
        found = true;
        if (l->location == kParmLocOnStack) {
            auto offset = static_cast<std::int64_t>(static_cast<std::int32_t>(sym->value));
#ifdef QX_TARGET_X86
            // At the first instruction ESP holds the return address, which an EBP frame puts at +4.
            *out = {kLocDebuggee, 0, f.rsp + static_cast<std::uint64_t>(offset) - 4};
#else
            *out = {kLocDebuggee, 0, f.rsp + static_cast<std::uint64_t>(offset) - 8};
#endif
        } else if (l->location <= 31) {
            *out = {kLocRegister, l->location, 0};
        } else {
            InternalError("BC", kBCEntryParmRegister);
        }
    }
    return found;
}

// A register variable: its register, or the slot a callee saved it to; false (after E2171) when
// neither holds it at this point.
bool RegisterVariableLocation(const CallFrame& f, Symbol* sym, std::uint64_t position, ValueLocation* out) {
    std::int32_t code = FrameVarReg(f.header, sym, position);
    std::uint32_t set = VarRegSetOfMr(code);
    if (code == kNoVarReg || (code & 0x8000) || set == 0 || (set & f.validRegs) != set) {
        Error(kMsgVarInaccessible, sym->name);
        return false;
    }
    if (!(set & f.savedRegs)) {
        *out = {kLocRegister, static_cast<std::uint32_t>(code), 0};
        return true;
    }
    if (!IsPairCode(code)) {
        *out = {kLocDebuggee, 0, f.regSlots[code & 31]};
        return true;
    }
    // A pair lies in memory only when both halves were saved side by side.
    std::int32_t low = LoRegOfPairReg(code), high = HiRegOfPairReg(code);
    if ((f.savedRegs & set) == set && f.regSlots[high] == f.regSlots[low] + 4) {
        *out = {kLocDebuggee, 0, f.regSlots[low]};
        return true;
    }
    Error(kMsgVarInaccessible, sym->name);
    return false;
}

// The location holds the address of the value: the location becomes that address.
void FollowPointer(ValueLocation* out) {
    std::uint64_t target = 0;
    if (FetchFromAddress(&target, out, kTargetPointerBytes) == 0) *out = {kLocDebuggee, 0, target};
}

bool IsPlacedKind(std::uint8_t kind) {
    switch (kind) {
        case kSymStringPool:
        case kSymProc:
        case kSymClassVarStorage:
        case kSymTypedConst:
        case kSymResString:
        case kSymType: return true;
        default: return false;
    }
}

}  // namespace

#ifdef QX_TARGET_X86
std::int32_t LoRegOfPairReg(std::int32_t code) { return IsPairCode(code) ? kX86PairLow[code - kX86PairFirst] : -1; }
std::int32_t HiRegOfPairReg(std::int32_t code) { return IsPairCode(code) ? kX86PairHigh[code - kX86PairFirst] : -1; }
#else
std::int32_t LoRegOfPairReg(std::int32_t code) { return IsPairCode(code) ? (code - kRegPairFirst) & 15 : -1; }
std::int32_t HiRegOfPairReg(std::int32_t code) { return IsPairCode(code) ? (code - kRegPairFirst) >> 4 : -1; }
#endif

std::uint32_t VarRegSetOfMr(std::int32_t code) {
    if (code < 0 || (code & 0x8000)) return 0;
    if (IsPairCode(code)) return 1u << LoRegOfPairReg(code) | 1u << HiRegOfPairReg(code);
    return 1u << (code & 31);
}

int PassedByAddress(Symbol* sym) {
    if (sym->kind == kSymVarParam) return 1;
    TypeRecord* t = UnderlyingType(sym->type);
    if (!t) return 0;
    if (t->form == kFormUntyped || t->form > kFormText) InternalError("BC", kBCPassedByAddressForm);
    switch (t->form) {
        case kFormShortString:
        case kFormVariant:
        case kFormFile:
        case kFormText: return 1;
        case kFormArray:
        case kFormSet:
        case kFormRecord:
        case kFormObject:
            if (t->size < 0) return t->form == kFormArray;
#ifdef QX_TARGET_X86
            return t->size != 1 && t->size != 2 && t->size != 4;
#else
            return t->size != 1 && t->size != 2 && t->size != 4 && t->size != 8;
#endif
        default: return 0;
    }
}

const VarLocationRecord* FindVarLocHeader(UnitRecord* unit, const Symbol* routine) {
    if (!unit) return nullptr;
    const auto* table = static_cast<const std::uint8_t*>(unit->emitted[kEmitVarLocations].data);
    std::int32_t length = unit->emitted[kEmitVarLocations].length;
    for (std::int32_t at = 0; table && at + kVarLocItem <= length;) {
        const auto* item = reinterpret_cast<const VarLocationRecord*>(table + at);
        if (item->symbol && (item->symbol->kind == kSymProc || IsLoadedUnitBody(unit, item->symbol))) {
            if (item->symbol == routine) {
                // The header and the block its length claims come from the unit file: both must
                // lie inside the table, or walking them would read past it.
                if (at + kVarLocHeaderBytes > length || item->routine.first > static_cast<std::uint32_t>(length - at))
                    return nullptr;
                return item;
            }
            at += kVarLocHeaderBytes;
        } else {
            at += kVarLocItem;
        }
    }
    return nullptr;
}

std::int32_t FindVarReg(const VarLocationRecord* header, const Symbol* sym, std::uint64_t position) {
    std::int32_t result = kNoVarReg;
    if (!header) return result;
    bool found = false;
    std::uint64_t remembered = 0;
    const auto* block = reinterpret_cast<const std::uint8_t*>(header);
    std::uint32_t length = header->routine.first;
    for (std::uint32_t at = kVarLocHeaderBytes; at + kVarLocItem <= length; at += kVarLocItem) {
        const auto* e = reinterpret_cast<const VarLocationRecord*>(block + at);
        std::uint64_t where = e->plain.first;
        if (where > position) break;
        if (e->symbol != sym) continue;
        auto code = static_cast<std::uint16_t>(e->plain.second);
        if (code != kNoVarReg) {
            // A parameter is in its register on entry; a variable only after the instruction there.
            if (where < position || sym->kind == kSymValParam || sym->kind == kSymVarParam) {
                result = code;
                remembered = where;
                found = true;
            }
        } else if (!found || (where > remembered && where < position)) {
            result = kNoVarReg;
        }
    }
    return result;
}

VarLocHeader* FrameVarLocHeader(Symbol* routine) {
    if (!routine) return nullptr;
    // The body of a unit read from its file is the unit's own symbol, a unit's.
    UnitRecord* unit = routine->kind == kSymUnit ? GetUnitOf(routine) : nullptr;
    if (!IsLoadedUnitBody(unit, routine)) unit = nullptr;
    if (!unit && (!routine->type || routine->type->form != kFormProcedure)) return nullptr;
    if (!unit) unit = routine->type->proc.declUnit;
    const VarLocationRecord* raw = FindVarLocHeader(unit, routine);
    if (!raw) return nullptr;
    const auto* more = reinterpret_cast<const VarLocationMore*>(raw + 1);
    auto* h = static_cast<VarLocHeader*>(PSNewTempMem(sizeof(VarLocHeader)));
    h->frameSize = static_cast<std::int32_t>(raw->routine.second);
    h->stackAdjust = more->third;
#ifdef QX_TARGET_X86
    // The x86 record: the registers the entry code pushed (a byte, EBP its bit 6) and the frame
    // flags, non-zero when EBP is the frame pointer.
    h->savedMask = static_cast<std::uint8_t>(more->fifth);
    // The x86 unit file keeps the frame flags in the fourth value (it has no seventh).
    h->framePointer = more->seventh || more->fourth ? 1 : 0;
#else
    h->savedMask = more->fourth;
    h->gprOffset = more->fifth;
    h->negativeBase = static_cast<std::int32_t>(more->sixth);
    h->xmmOffset = more->seventh;
    h->framePointer = static_cast<std::uint8_t>(more->eighth);
#endif
    h->block = raw;
    return h;
}

std::int32_t FrameVarReg(VarLocHeader* header, Symbol* sym, std::uint64_t position) {
    if (!header || !header->block) return kNoVarReg;
    return FindVarReg(static_cast<const VarLocationRecord*>(header->block), sym, position);
}

void LocateSymbol(Symbol* sym, ValueLocation* out) {
    *out = {kLocNowhere, 0, 0};
    const bool registerType = HoldsRegisterType(sym->type);
    const bool present = IsSymbolPresent(sym);
    if ((sym->level <= 0 || IsPlacedKind(sym->kind)) && !registerType && present) {
        std::int32_t block = GetBlockOfSymbol(sym);
        if (block == -1) return;
        out->address = BlockLoadBase(block) + sym->value;
    }
    // The position of the frame's code address in its routine; none outside frames.
    bool atEntry = false;
    if (sym->kind <= kSymResult) {
        if (sym->level == 0 && present) {
            out->kind = kLocDebuggee;
            return;
        }
        if (registerType) {
            *out = {kLocRegister, static_cast<std::uint32_t>(sym->value & 0xFFFF), 0};
            return;
        }
        CallFrame* f = FrameHolding(sym);
        if (!f) return;
        std::int32_t block = GetBlockOfLoad(f->rip);
        if (block == -1) InternalError("BC", kBCFrameWithoutBlock);
        std::uint64_t position = f->rip - BlockLoadBase(block) - f->routine->value;
        atEntry = position == 0;
        if (atEntry && EntryParmLocation(*f, sym, out)) {
            // The calling convention's place decides.
        } else if ((sym->flags & (kHeldInRegister | kAddressTaken)) == kHeldInRegister) {
            if (!RegisterVariableLocation(*f, sym, position, out)) return;
        } else if (sym->flags & (kHeldInRegister | kFrameAddressed)) {
            out->kind = kLocDebuggee;
            if (sym->level > 0) {
                auto offset = static_cast<std::int64_t>(static_cast<std::int32_t>(sym->value));
                const VarLocHeader* h = f->header;
                std::uint64_t base = h && h->framePointer ? f->rbp : f->rsp;
                std::int64_t adjust = !h ? 0 : offset < 0 ? h->negativeBase : h->frameSize;
                out->address = base + static_cast<std::uint64_t>(adjust + offset);
            }
        }
    }
    switch (sym->kind) {
        case kSymVar:
        case kSymValParam: {
            TypeRecord* t = UnderlyingType(sym->type);
            if ((t && t->size < 0) || (atEntry && PassedByAddress(sym))) FollowPointer(out);
            break;
        }
        case kSymVarParam:
        case kSymResult: FollowPointer(out); break;
        case kSymAbsolute:
        case kSymClassVarStorage:
        case kSymClassVmt:
        case kSymTypedConst:
        case kSymProc:
        case kSymType:
        case kSymResString:
        case kSymStringPool: out->kind = kLocDebuggee; break;
        case kSymThreadVar:
            out->kind = kLocDebuggee;
            out->address += GetTLSBase();
            break;
        default: break;
    }
}

void DebuggeeSymbolAddr(Symbol* sym, ExprValue* out) { LocateSymbol(sym, &out->location); }

void InstallDebuggeeSymbolLocations() {
    evaluatorServices.symbolAddr = DebuggeeSymbolAddr;
    callStackSymbols.findVarLocHeader = FrameVarLocHeader;
    callStackSymbols.findVarReg = FrameVarReg;
}
