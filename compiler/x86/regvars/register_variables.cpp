// The register-variable allocator and the frame-slot assignment.

#include "register_variables.h"

#include <array>

#include "attributes.h"
#include "codegen_state.h"
#include "diagnostics.h"
#include "locations.h"
#include "managed_types.h"
#include "proc_state.h"
#include "register_candidates.h"
#include "register_needs.h"
#include "routine_flags.h"
#include "routine_prologue.h"
#include "routine_return.h"
#include "statement_start.h"
#include "symbol.h"
#include "symbol_names.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"

namespace x86 {

namespace {

constexpr std::int32_t kMsgVarNeverUsed = ErrId(246);  // H2164
constexpr std::uint32_t kGeneralRegs = 0x3F;
// Every register a variable can live in: EBP too, in a frameless routine.
constexpr std::uint32_t kVarRegs = 0x7F;
constexpr std::uint32_t kAttrNoPicBase = 0x08;
constexpr std::uint8_t kNoCandidate = 0x80;
constexpr std::uint8_t kSecondaryManaged = 0x20;
// A stack parameter read this seldom is cheaper left where it arrives.
constexpr std::int32_t kStackParamMinUses = 256;

struct CandidateEntry {
    RegVarCandidate c;
    std::uint16_t arrival = kLocFrame;
    std::uint32_t regMask = 0;
    std::uint32_t fpuBit = 0;
};

struct RegVarAllocation {
    std::array<CandidateEntry, kMaxCandidates> tab{};
    int count = 0;
    std::uint32_t regVarSet = 0;
};
RegVarAllocation regAlloc;

bool IsRegVar(const Symbol* s) { return (s->flags & kSymFlagRegVar) != 0; }

// Registers a candidate's uses leave alone: the fixed registers its evaluation destroys are not.
std::uint32_t AcceptableForNeed(std::uint16_t need) { return kVarRegs & ~NeedFixed(need); }

void Place(int i, int loc, std::uint32_t regMask, std::uint32_t fpuBit) {
    CandidateEntry& e = regAlloc.tab[static_cast<std::size_t>(i)];
    e.regMask = regMask;
    e.fpuBit = fpuBit;
    e.c.symbol->flags |= kSymFlagRegVar;
    SetLoc(SymNode(e.c.symbol), loc);
    regAlloc.regVarSet |= 1u << i;
}

// The registers held by the placed candidates whose lifetimes overlap candidate i (all of them
// for an addressable one).
std::uint32_t HeldAgainst(int i) {
    const CandidateEntry& e = regAlloc.tab[static_cast<std::size_t>(i)];
    bool addressable = (e.c.symbol->flags & kSymFlagAddressTaken) != 0;
    std::uint32_t held = 0;
    for (int j = 0; j < regAlloc.count; ++j)
        if (j != i && (regAlloc.regVarSet & (1u << j)) && (addressable || (e.c.conflicts & (1u << j))))
            held |= regAlloc.tab[j].regMask;
    return held;
}

// The code generator has no way to free a byte register that a register variable holds, and a
// byte value (a store, a byte operand) can only pass through AL, DL, CL or BL. While candidate i
// lives, the byte registers its uses' need counts must stay with the code generator: a byte
// register is open to it only when, that one taken, enough of them remain outside the registers
// of the variables that live at the same time.
std::uint32_t KeepByteRegsForNeed(int i, std::uint32_t regs, std::uint32_t held) {
    int needed = NeedB(regAlloc.tab[static_cast<std::size_t>(i)].c.need);
    if (needed == 0) return regs;
    std::uint32_t byteRegsLeft = cg.regsAvail & kByteRegs & ~held;
    return BitCount(byteRegsLeft) > needed ? regs : regs & ~kByteRegs;
}

// Likewise for the general registers: the statements of candidate i's lifetime need as many
// registers as its uses' need counts beside the variables that live at the same time, or their
// code runs out of registers (internal error C4101).
std::uint32_t KeepGeneralRegsForNeed(int i, std::uint32_t regs, std::uint32_t held) {
    int needed = NeedG(regAlloc.tab[static_cast<std::size_t>(i)].c.need);
    if (needed == 0) return regs;
    return BitCount(cg.regsAvail & ~held) > needed ? regs : 0;
}

// A var parameter, a result passed by reference, an open array and an addressable variable keep
// their address in the register.
bool HoldsAddress(const Symbol* s) {
    return s->kind == kSymVarParam || s->kind == kSymResult || (s->type && s->type->size < 0) ||
           (s->flags & kSymFlagAddressTaken);
}

void KeepParamsInArrivalRegs() {
    for (ParamSlot* slot = curProc ? curProc->params : nullptr; slot; slot = slot->next) {
        std::uint8_t index = VarIndexOf(slot->symbol);
        if (index >= regAlloc.count) continue;
        CandidateEntry& e = regAlloc.tab[index];
        e.arrival = static_cast<std::uint16_t>(slot->loc);
        Symbol* s = slot->symbol;
        if (IsRegLoc(slot->loc)) {
            int r = slot->loc;
            bool keep = (s->flags & (kSymFlagRegVar | kSymFlagFrameSlot | kSymFlagAddressTaken)) == 0 && index < 31 &&
                        (AcceptableForNeed(e.c.need) & KeepByteRegsForNeed(index, RegBit(r), HeldAgainst(index)) &
                         KeepGeneralRegsForNeed(index, RegBit(r), HeldAgainst(index)) & RegBit(r));
            if (!keep) continue;
            Place(index, HoldsAddress(s) ? kLocInd + r : r, RegBit(r), 0);
            cg.freeRegs &= ~RegBit(r);
        } else if (e.c.uses <= kStackParamMinUses) {
            e.c.uses = -1;
        }
    }
}

bool QualifiesForFpu(const CandidateEntry& e) {
    const Symbol* s = e.c.symbol;
    return e.c.uses > 0 && (s->kind == kSymVar || s->kind == kSymValParam) &&
           (s->flags & (kSymFlagAddressTaken | kSymFlagRegVar)) == 0 && s->type && s->type->form == kFormReal &&
           s->type->real.subtype == kRealExtended && s->type->size == 10;
}

void PlaceFpuVars() {
    cg.fpuVarSlots = 0;
    for (int i; (i = PickFpuVarCandidate()) >= 0;) {
        CandidateEntry& e = regAlloc.tab[static_cast<std::size_t>(i)];
        std::uint32_t taken = 0;
        for (int j = 0; j < regAlloc.count; ++j)
            if ((regAlloc.regVarSet & (1u << j)) && (e.c.conflicts & (1u << j))) taken |= regAlloc.tab[j].fpuBit;
        int slot = 0;
        while (slot < 8 && (taken & (1u << slot))) ++slot;
        if (slot == 8) {
            e.c.uses = -1;
            continue;
        }
        if (cg.fpuVarSlots < slot + 1) cg.fpuVarSlots = slot + 1;
        Place(i, kLocFpuSlot + slot, 0, 1u << slot);
    }
}

bool IsOrdinalForm(int form) { return form >= kFormBoolean && form <= kFormPointer; }

// The registers a candidate may take by its type, or 0 when it may take none.
std::uint32_t AllowedByType(CandidateEntry& e) {
    Symbol* s = e.c.symbol;
    if ((s->kind != kSymVar && s->kind != kSymValParam) || (s->flags & kSymFlagAddressTaken)) return kVarRegs;
    const TypeRecord* t = s->type;
    if (!t) return 0;
    std::int32_t size = t->size;
    if (size < 0) return kVarRegs;
    switch (t->form) {
        case kFormInt64:
        case kFormReal: return 0;
        case kFormSet:
            if (size == 1) return kByteRegs;
            return size == 3 || size > 4 ? 0 : kVarRegs;
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormInterface:
            if (!(s->flags & kSymFlagUsedLocal)) return kVarRegs;
            break;
        default:
            if (IsOrdinalForm(t->form) || t->form == kFormClass || t->form == kFormClassRef ||
                t->form == kFormProcedure) {
                if (size > 4) return 0;
                return size == 1 ? kByteRegs : kVarRegs;
            }
            break;
    }
    // Held in memory, in a slot of its own; the register may still cache its address.
    MakeVarAddressable(s);
    return kVarRegs;
}

std::uint32_t FreeFor(int i, std::uint32_t allowed) {
    const CandidateEntry& e = regAlloc.tab[static_cast<std::size_t>(i)];
    std::uint32_t held = HeldAgainst(i);
    std::uint32_t regs = KeepGeneralRegsForNeed(
        i, KeepByteRegsForNeed(i, cg.regsAvail & ~held & allowed & AcceptableForNeed(e.c.need), held), held);
    // A parameter arriving in a register keeps the lower ones for those that arrive there.
    if (IsRegLoc(e.arrival)) regs &= ~((1u << e.arrival) - 1);
    return regs;
}

void PlaceGeneralVars() {
    for (int i; (i = PickRegVarCandidate()) >= 0;) {
        CandidateEntry& e = regAlloc.tab[static_cast<std::size_t>(i)];
        std::uint32_t allowed = AllowedByType(e);
        if (allowed == 0) {
            e.c.uses = -1;
            continue;
        }
        std::uint32_t regs = FreeFor(i, allowed);
        if (regs == 0) {
            // Displacing a later candidate from a byte register the need keeps closed would free
            // nothing this one may take.
            std::uint32_t displaceable = allowed & KeepByteRegsForNeed(i, allowed, HeldAgainst(i));
            if (FreeRegForVar(i, regAlloc.regVarSet, displaceable) == 0) {
                e.c.uses = -1;
                continue;
            }
            // Two later candidates that never live at the same time may share the register, and
            // both may live beside this one: the register is free for it once neither holds it.
            while ((regs = FreeFor(i, allowed)) == 0 && FreeRegForVar(i, regAlloc.regVarSet, displaceable) != 0) {}
            if (regs == 0) {
                e.c.uses = -1;
                continue;
            }
        }
        int r = LowestReg(regs);
        Place(i, HoldsAddress(e.c.symbol) ? kLocInd + r : r, RegBit(r), 0);
    }
}

bool NameStartsWith2(const Symbol* s) { return s->name[0] == '\x02'; }

bool Used(const Symbol* s) {
    if (IsRegVar(s)) return true;
    std::uint8_t index = VarIndexOf(s);
    return index >= regAlloc.count || regAlloc.tab[index].c.uses > 0;
}

bool NeverUsed(const Symbol* s) {
    std::uint8_t index = VarIndexOf(s);
    return !IsRegVar(s) && index < regAlloc.count && regAlloc.tab[index].c.uses == 0;
}

// The frame test of the routine's end: locals of a routine, and the main block's nameless
// compiler variables not kept global.
bool BelongsToFrame(const Symbol* s) {
    if (s->level > 0) return true;
    const char* n = s->name;
    bool nameless = n[0] == '\0' || n[0] == '\x01' || (n[0] == '.' && n[1] == '\0');
    return s->level == 0 && nameless && (s->flags & kSymFlagNoFrame) == 0;
}

bool IsManagedToGroup(Symbol* s) {
    if ((s->kind != kSymVar && s->kind != kSymValParam) || (s->flags & kSymFlagFrameSlot) || IsRegVar(s)) return false;
    if (!(s->flags & kSymFlagUsedLocal) && !(s->extraFlags & kSecondaryManaged)) return false;
    if (!BelongsToFrame(s) || !s->type || !MustDestroy(s->type)) return false;
    if (s->type->form == kFormInterface && (GetSymFlagsEx(s) & kSymExWeak)) return false;
    return !NameStartsWith2(s) && Used(s);
}

// Variables of one managed type side by side, smaller types first, so that the routine's end
// finalizes each group with one call.
void GroupManagedLocals(Symbol* locals) {
    std::array<TypeRecord*, 64> groups{};
    int groupCount = 0;
    for (Symbol* s = locals; s; s = s->next) {
        if (!IsManagedToGroup(s)) continue;
        bool known = false;
        for (int g = 0; g < groupCount && !known; ++g) known = groups[static_cast<std::size_t>(g)] == s->type;
        if (known || groupCount == static_cast<int>(groups.size())) continue;
        int at = groupCount;
        while (at > 0 && groups[static_cast<std::size_t>(at - 1)]->size > s->type->size) {
            groups[static_cast<std::size_t>(at)] = groups[static_cast<std::size_t>(at - 1)];
            --at;
        }
        groups[static_cast<std::size_t>(at)] = s->type;
        ++groupCount;
    }
    for (int g = 0; g < groupCount; ++g)
        for (Symbol* s = locals; s; s = s->next)
            if (s->type == groups[static_cast<std::size_t>(g)] && IsManagedToGroup(s)) MakeVarAddressable(s);
}

bool IsHomelessVar(const Symbol* s) {
    return s->kind <= kSymResult && !(s->flags & kSymFlagFrameSlot) && !IsRegVar(s) && !NameStartsWith2(s);
}

// An out parameter of a managed type is initialised by the entry code through its address, even
// when the body never reads it: one that arrived in a register needs a home to be reached there.
bool InitialisedOnEntry(const Symbol* s) {
    constexpr std::uint8_t kOutParam = 0x80;
    if ((s->kind != kSymVarParam && s->kind != kSymResult) || !(s->flags & kOutParam)) return false;
    if (!(s->flags & kSymFlagUsedLocal) && !(s->extraFlags & kSecondaryManaged)) return false;
    TypeRecord* t = s->type ? MakeTypeConcrete(s->type) : nullptr;
    if (!t || !BelongsToFrame(s) || !MustDestroy(t)) return false;
    return !(t->form == kFormInterface && (GetSymFlagsEx(s) & kSymExWeak));
}

void SlotSmallUsedVars(Symbol* locals) {
    for (Symbol* s = locals; s; s = s->next) {
        if (!IsHomelessVar(s)) continue;
        bool small = s->kind == kSymVarParam || s->kind == kSymResult || (s->type && s->type->size <= 10);
        if (small && (Used(s) || InitialisedOnEntry(s))) MakeVarAddressable(s);
    }
}

void SlotTheRest(Symbol* locals, Symbol* routine) {
    for (Symbol* s = locals; s; s = s->next) {
        if (!IsHomelessVar(s)) continue;
        if (NeverUsed(s)) {
            if (s->kind == kSymVar && static_cast<unsigned char>(s->name[0]) > '@' && !(s->flags & kSymFlagNoFrame))
                Hint(kMsgVarNeverUsed, s->name, routine ? SymFullName(routine) : "");
            if (CgOptimizing()) continue;
        }
        MakeVarAddressable(s);
    }
}

// A class's constructor reserves its 16 bytes for the run-time frame on one path only: the stack
// pointer cannot address its frame. The routine generated is the constructor's code symbol, a
// plain routine whose type says what it is.
bool IsClassConstructor(const Symbol* routine) {
    if (!routine || !routine->type) return false;
    if (routine->kind == kSymConstructor) return true;
    const TypeRecord* t = routine->type;
    return t->form == kFormProcedure && (t->proc.routineFlags & kProcFlagConstructor) && symtabState.bodyType &&
           symtabState.bodyType->form == kFormClass;
}

void LoadCandidates() {
    regAlloc = RegVarAllocation{};
    if (!regVarCandidateSource) return;
    std::array<RegVarCandidate, kMaxCandidates> in{};
    int n = regVarCandidateSource(in.data(), kMaxCandidates);
    if (n > kMaxCandidates) n = kMaxCandidates;
    for (int i = 0; i < n; ++i) {
        regAlloc.tab[static_cast<std::size_t>(i)].c = in[static_cast<std::size_t>(i)];
        if (in[static_cast<std::size_t>(i)].symbol)
            SetVarIndex(in[static_cast<std::size_t>(i)].symbol, static_cast<std::uint8_t>(i));
    }
    regAlloc.count = n;
}

}  // namespace

int PickFpuVarCandidate() {
    int limit = regAlloc.count < 8 ? regAlloc.count : 8;
    for (int i = 0; i < limit; ++i)
        if (QualifiesForFpu(regAlloc.tab[static_cast<std::size_t>(i)])) return i;
    int best = -1;
    for (int i = 0; i < regAlloc.count; ++i) {
        const CandidateEntry& e = regAlloc.tab[static_cast<std::size_t>(i)];
        if (QualifiesForFpu(e) && (best < 0 || NeedF(e.c.need) > NeedF(regAlloc.tab[best].c.need))) best = i;
    }
    return best;
}

int PickRegVarCandidate() {
    int first = cg.pic ? 2 : 3;
    auto open = [](int i) {
        const CandidateEntry& e = regAlloc.tab[static_cast<std::size_t>(i)];
        return e.c.uses > 0 && !(regAlloc.regVarSet & (1u << i)) && !IsRegVar(e.c.symbol);
    };
    for (int i = 0; i < first && i < regAlloc.count; ++i)
        if (open(i)) return i;
    if (cg.pic) return -1;
    int best = -1;
    for (int i = first; i < regAlloc.count; ++i)
        if (open(i) && (best < 0 || NeedG(regAlloc.tab[i].c.need) > NeedG(regAlloc.tab[best].c.need))) best = i;
    return best;
}

std::uint32_t FreeRegForVar(int candidate, std::uint32_t assignedSet, std::uint32_t allowedRegs) {
    std::uint32_t acceptable = allowedRegs & AcceptableForNeed(regAlloc.tab[candidate].c.need);
    for (int j = regAlloc.count - 1; j > candidate; --j) {
        CandidateEntry& e = regAlloc.tab[static_cast<std::size_t>(j)];
        if (!(assignedSet & (1u << j)) || !(e.regMask & acceptable)) continue;
        std::uint32_t freed = e.regMask;
        e.regMask = 0;
        e.c.uses = -1;
        e.c.symbol->flags &= static_cast<std::uint8_t>(~kSymFlagRegVar);
        SetLoc(SymNode(e.c.symbol), 0);
        regAlloc.regVarSet &= ~(1u << j);
        return freed;
    }
    return 0;
}

void AllocRegVars() {
    ProcState* proc = curProc;
    Symbol* routine = proc ? proc->routine : cg.routine;
    LoadCandidates();
    cg.freeRegs = cg.scratchRegs = cg.allRegs;
    cg.frameless = false;
    cg.regsAvail = kGeneralRegs;
    if (cg.pic) {
        cg.regsAvail &= ~RegBit(kEBX);
        cg.freeRegs &= ~RegBit(kEBX);
        cg.scratchRegs &= ~RegBit(kEBX);
        cg.usedRegs |= RegBit(kEBX);
        if (!routine || !TestSymFlagsEx(routine, kAttrNoPicBase)) GenPicBase();
    }
    bool nestedDeep = routine && routine->kind != kSymUnit && routine->level + 1 > 1;
    if (proc && proc->frameFlags == 0 && cg.frameLow == 0 && proc->paramEnd == kFirstParamOffset && CgOptimizing() &&
        !nestedDeep && !IsClassConstructor(routine)) {
        cg.frameless = true;
        cg.regsAvail |= RegBit(kEBP);
        cg.freeRegs |= RegBit(kEBP);
        cg.scratchRegs |= RegBit(kEBP);
    }
    if (symtabState.curScope) symtabState.curScope->frameUpward = cg.frameless ? 1 : 0;
    if (CgOptimizing()) {
        KeepParamsInArrivalRegs();
        PlaceFpuVars();
        PlaceGeneralVars();
    }
    varCnt = regAlloc.count;
    for (int i = 0; i < regAlloc.count; ++i) {
        CandidateEntry& e = regAlloc.tab[static_cast<std::size_t>(i)];
        cg.usedRegs |= e.regMask;
        varTab[static_cast<std::size_t>(i)] = {e.c.symbol, e.regMask, e.fpuBit};
        if (!(regAlloc.regVarSet & (1u << i))) continue;
        Symbol* s = e.c.symbol;
        // An address-caching variable keeps its frame slot: the entry code points the register at it.
        if (s->flags & kSymFlagAddressTaken) continue;
        s->value = e.fpuBit ? static_cast<std::uint64_t>(16 + LowestReg(e.fpuBit))
                            : static_cast<std::uint64_t>(LowestReg(e.regMask));
        s->flags &= static_cast<std::uint8_t>(~kSymFlagFrameSlot);
    }
    std::uint32_t held = 0;
    for (int i = 0; i < regAlloc.count; ++i) held |= regAlloc.tab[static_cast<std::size_t>(i)].regMask;
    cg.freeRegs = cg.scratchRegs = cg.regsAvail & ~held;
    Symbol* locals = proc ? proc->locals : nullptr;
    if (CgOptimizing()) GroupManagedLocals(locals);
    SlotSmallUsedVars(locals);
    SlotTheRest(locals, routine);
    if (symtabState.curScope) cg.frameLow = symtabState.curScope->frameOffset & ~3;
    cg.frameLow &= ~3;
}

}  // namespace x86
