// The header line of a call-stack frame. A parameter's value is shown only where the frame still
// knows it: in the top frame's registers, in registers a callee saved, on the stack, or, on a
// routine's first instruction, where the calling convention put it.

#include "call_header.h"

#include <cstdint>
#include <cstdio>

#include "call_frames.h"
#include "call_stack_symbols.h"
#include "debug_symbol_services.h"
#include "debuggee_symbol_locations.h"
#include "debuggee_values_read.h"
#include "diagnostics.h"
#include "evaluator_client.h"
#include "evaluator_output.h"
#include "evaluator_services.h"
#include "expression_values.h"
#include "name_hash.h"
#include "package_records.h"
#include "process_state.h"
#include "register_cache.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "value_format.h"

namespace {

// Writes the text shown for one recorded call-stack frame: a routine's qualified name with its
// parameter values, or a code address for a symbol that is no procedure. For each parameter,
// Locate decides where its value lies, trying the variable-location header first and then the
// entry list or the symbol's flags. WriteParameter follows any address found there, fetches the
// value and formats it, or writes a placeholder. All of this reads the shared process state, so
// the frames must have been recorded first.
constexpr std::int32_t kNoRegister = 0xFFFF;
constexpr std::uint8_t kParmInRegister = 0x08;
constexpr std::uint8_t kParmOnStack = 0x10;
// A var parameter of a larger type is shown as the pointer it is.
constexpr std::int32_t kLargestVarShown = 16;

// kUnknownRegister means the parameter is flagged as living in a register but nothing says which
// one. It is kept apart from kUnknown because the top frame shows a different text for it.
enum class Where { kUnknown, kRegister, kUnknownRegister, kMemory };
// reg has a meaning only for kRegister, and address only for kMemory.
struct Place {
    Where where;
    std::int32_t reg;
    std::uint64_t address;
};

// A pair number packs two registers after kRegPairFirst: the low four bits are the low half, the
// bits above them the high half. An offset of 0x31 is low register 1 and high register 3.
bool IsPair(std::int32_t reg) { return reg >= kRegPairFirst && reg <= kRegPairLast; }
int LowHalf(std::int32_t reg) { return (reg - kRegPairFirst) & 15; }
int HighHalf(std::int32_t reg) { return (reg - kRegPairFirst) >> 4; }

// Where the calling convention put the parameter of a routine stopped on its first instruction.
Place FromEntryList(const CallFrame& f, Symbol* p, std::int64_t pAddress, bool* found) {
    for (auto* l = static_cast<const ParmLoc*>(processState.local.entryParms); l; l = l->next) {
        // A copied symbol has a different address from the original, so those records are matched
        // by name.
        bool same =
            l->symbol == p || (l->kind == kParmLocOwnSymbol && l->symbol && NameCmp(l->symbol->name, p->name) == 0);
        if (!same) continue;
        *found = true;
        if (l->location == kParmLocOnStack)
            return {Where::kMemory, 0, f.rsp + static_cast<std::uint64_t>(pAddress) - 8};
        // Locations other than the stack marker must be register numbers from 0 to 31.
        if (l->location > 31) InternalError("B", kBEntryParmLocation);
        return {Where::kRegister, l->location, 0};
    }
    *found = false;
    return {Where::kUnknown, 0, 0};
}

Place Locate(const CallFrame& f, Symbol* p, std::uint64_t offset) {
    // Parameter offsets are signed 32-bit values.
    auto pAddress = static_cast<std::int64_t>(static_cast<std::int32_t>(p->value));
    // The offset of the instruction within the routine is passed along with the parameter. Without
    // a header there is no record to search, and the parameter counts as having no register.
    std::int32_t r = f.header ? callStackSymbols.findVarReg(f.header, p, offset) : kNoRegister;
    if (r == kNoRegister || VarRegSetOfMr(r) == 0) {
        // At offset 0 no instruction of the routine has run, so the entry list is asked. A
        // parameter missing from it falls through to the register flag test, never to the
        // frame-based stack address.
        if (offset == 0) {
            bool found = false;
            Place entry = FromEntryList(f, p, pAddress, &found);
            if (found) return entry;
        } else if (p->flags & kParmOnStack) {
            if (!f.header) return {Where::kUnknown, 0, 0};
            std::uint64_t base = f.header->framePointer ? f.rbp : f.rsp;
            // Negative offsets are counted from negativeBase, others from the frame size: with a
            // frame size of 0x40, an offset of 16 lies at base + 0x50.
            std::int64_t area = pAddress < 0 ? f.header->negativeBase : f.header->frameSize;
            return {Where::kMemory, 0, base + static_cast<std::uint64_t>(area + pAddress)};
        }
        if (p->flags & kParmInRegister) return {Where::kUnknownRegister, 0, 0};
        return {Where::kUnknown, 0, 0};
    }
    std::uint32_t set = VarRegSetOfMr(r);
    // The register was not kept for this frame, so whatever it holds now belongs to other code.
    if (!(set & f.validRegs)) return {Where::kUnknown, 0, 0};
    // A known register that was not saved to memory still holds the value itself.
    if (!(set & f.savedRegs)) return {Where::kRegister, r, 0};
    if (IsPair(r)) {
        // A pair lies in memory only when both halves were saved side by side.
        int low = LowHalf(r), high = HighHalf(r);
        // The halves are 4 bytes each, so a low half at 0x100 needs its high half at 0x104 for one
        // read to cover both.
        if ((f.savedRegs & set) == set && f.regSlots[low] + 4 == f.regSlots[high])
            return {Where::kMemory, 0, f.regSlots[low]};
        return {Where::kUnknown, 0, 0};
    }
    return {Where::kMemory, 0, f.regSlots[r & 31]};
}

void WriteParameter(OutBuf* out, const CallFrame& f, Symbol* p, std::uint64_t offset, FormatSpec* format) {
    Place place = Locate(f, p, offset);
    ExprValue value{};
    value.node = p;
    value.type = p->type;
    TypeRecord* t = UnderlyingType(p->type);
    // Here the place holds the address of the value, not the value. PassedByAddress counts only on
    // the first instruction.
    bool holdsAddress = p->kind == kSymVarParam || (t && t->size < 0) || (offset == 0 && PassedByAddress(p));
    if (holdsAddress) {
        // The place is left unfollowed, so the pointer itself is what gets fetched. A var
        // parameter of 16 bytes or less is followed to its value.
        if (p->kind == kSymVarParam && t && t->size > kLargestVarShown) {
            value.type = StdType(kStdPointer);
        } else if (place.where == Where::kRegister) {
            // The register's content becomes the memory address; for a pair, the low half supplies
            // it.
            place = {Where::kMemory, 0, UserReg(IsPair(place.reg) ? LowHalf(place.reg) : place.reg)};
        } else if (place.where == Where::kMemory) {
            std::uint64_t target = 0;
            // UserMemGet answers 0 on success. If the pointer cannot be read, the parameter is
            // shown as unknown.
            place = UserMemGet(&target, place.address, 8) == 0 ? Place{Where::kMemory, 0, target}
                                                               : Place{Where::kUnknown, 0, 0};
        }
    }
#ifndef QX_TARGET_X86
    // Only the top frame runs with the registers the kernel reports: an outer frame shows no
    // register's value.
    bool topFrame = f.rip == UserReg(kRegRip);
    if (place.where == Where::kUnknownRegister && topFrame) {
        OutStr(out, "Opt.out");
        return;
    }
    // Must follow the test above, which has already dealt with an unknown register in the top
    // frame.
    if ((place.where == Where::kRegister || place.where == Where::kUnknownRegister) && !topFrame) {
        OutStr(out, "???");
        return;
    }
#endif
    if (place.where == Where::kUnknown || place.where == Where::kUnknownRegister) {
        OutStr(out, "???");
        return;
    }
    TypeRecord* shown = UnderlyingType(value.type);
    // Arrays of known size are not listed. A var array larger than 16 bytes does not get here, as
    // its type was replaced by a pointer above.
    if (shown && shown->form == kFormArray && shown->size >= 0) {
        OutStr(out, "(...)");
        return;
    }
    if (place.where == Where::kRegister)
        value.location = {kLocRegister, static_cast<std::uint32_t>(place.reg), 0};
    else
        value.location = {kLocDebuggee, 0, place.address};
    FetchValue(&value);
    if (value.error) {
        OutStr(out, "???");
        return;
    }
    ExprValToOut(out, &value, format);
}

void WriteUnitName(OutBuf* out, UnitRecord* unit) {
    if (const auto* package = static_cast<const PackageRecord*>(unit->ownerPackage)) {
        OutStr(out, package->name);
        OutChar(out, '.');
    }
    OutStr(out, unit->unitSym ? unit->unitSym->name : unit->name);
}

}  // namespace

// Frames are numbered from 1, the innermost. The result is 1 only for a procedure's header; an
// address line also returns 0, although text was written.
int GetCallHeaderEx(unsigned idx, char* hdr, unsigned hdrSize, std::uint64_t* retAddr, int) {
    OutBuf out;
    OutStart(&out, hdr, hdrSize);
    if (idx < 1 || idx > static_cast<unsigned>(processState.frameCount)) return 0;
    const CallFrame& f = CallFrames()[idx - 1];
    // Gives the place where the return address was read, not the return address itself. It is set
    // before the later exits, so it can be filled even when no header is written.
    if (retAddr) *retAddr = f.hasReturnAddress ? f.returnAddressAt : 0;
    Symbol* routine = f.routine;
    if (!routine || routine->kind == kSymStringPool) return 0;
    std::int32_t block = GetBlockOfSymbol(routine);
    if (block == -1) return 0;
    // With the block loaded at 0x401000, a routine value of 0x20 and rip at 0x401035, the offset
    // is 0x15. An offset of 0 means the routine has not started.
    std::uint64_t offset = f.rip - (BlockLoadBase(block) + routine->value);
    FormatSpec format;
    InitFormat(&format);
    TypeRecord* type = routine->type;
    if (type && type->form == kFormProcedure) {
        if (f.unit) {
            WriteUnitName(&out, f.unit);
            OutChar(&out, '.');
        }
        // A leading @ is shown as an underscore, so @Name appears as _Name.
        if (routine->name[0] == '@') {
            OutChar(&out, '_');
            OutStr(&out, routine->name + 1);
        } else {
            OutStr(&out, routine->name);
        }
        Symbol* p = type->proc.params;
        // The first parameter of a routine flagged as having Self is Self, which is not shown.
        if (p && (type->proc.routineFlags & kProcFlagHasSelf)) p = p->next;
        int written = 0;
        for (; p; p = p->next) {
            if (p->kind != kSymValParam && p->kind != kSymVarParam) continue;
            // Skips empty names and those starting with @ or a lower character code; letters and
            // the underscore lie above 0x40.
            if (static_cast<unsigned char>(p->name[0]) <= 0x40) continue;
            if (out.remaining <= 0) {
                OutSetOvf(&out);
                break;
            }
            // The first parameter shown opens the parenthesis and later ones add a comma. If every
            // parameter is skipped, no parentheses appear at all.
            OutChar(&out, written++ ? ',' : '(');
            WriteParameter(&out, f, p, offset, &format);
        }
        if (written) OutChar(&out, ')');
        OutCheckOvf(&out);
        return 1;
    }
    // For a symbol without a procedure type, the frame's position is converted to an address and
    // written in place of a name.
    ValueLocation location{};
    CvtLinkAddrToAddress(routine, routine->value + offset, &location);
    if (location.kind == kLocDebuggee) {
        char text[24];
#ifdef QX_TARGET_X86
        std::snprintf(text, sizeof text, ":%lX", static_cast<unsigned long>(location.address & 0xFFFFFFFFu));
#else
        std::snprintf(text, sizeof text, ":%llX", static_cast<unsigned long long>(location.address));
#endif
        OutStr(&out, text);
    } else {
        ExprValue where{};
        where.location = location;
        OutAddress(&out, &where);
    }
    OutChar(&out, ' ');
    if (f.unit) {
        OutStr(&out, "; ");
        WriteUnitName(&out, f.unit);
    }
    OutCheckOvf(&out);
    return 0;
}
