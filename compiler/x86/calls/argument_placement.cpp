// The placement of a call's arguments: which travel in EAX, EDX and ECX, the order in which they
// are computed so that none destroys another, the stack pushes in each convention's order, the
// static link and the indirect call through a procedural value.

#include <vector>

#include "calls.h"
#include "casts.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "conditions.h"
#include "locations.h"
#include "managed_types.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "outer_frames.h"
#include "param_placement.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "register_needs.h"
#include "routine_flags.h"
#include "stack_operations.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"

namespace x86 {

namespace {

constexpr int kLocUnset = -1;

// One entry of the register table: an argument (or the procedural callee) bound for a register.
struct RegEntry {
    Node* node;
    bool byAddress;
    std::uint32_t target;  // one register, or the set a callee value may use
    RegNeed need;
    RegNeed later;  // the need of every entry after this one
    int loc;        // the register reached, kLocStack when parked, or kLocUnset
};

TypeRecord* ArgType(Node* arg) {
    TypeRecord* t = arg->type ? arg->type : NodeTypeOf(arg->op1);
    TypeRecord* c = t ? MakeTypeConcrete(t) : nullptr;
    return c ? c : t;
}

bool IsAddressArg(Node* e) { return !IsSymbolLeaf(e) && e->kind == kNodeAddressOf; }

bool IsValueOnlyResult(const TypeRecord* type) { return type && (type->form == kFormInt64 || type->form == kFormReal); }

// A new entry goes ahead of every entry of lower need, and ahead of an equal one when its own
// target register is free.
void InsertRegArg(std::vector<RegEntry>& table, const RegEntry& entry) {
    std::size_t at = table.size();
    for (std::size_t i = 0; i < table.size(); ++i) {
        int c = TrsCompare(entry.need, table[i].need);
        if (c > 0 || (c == 0 && (entry.target & cg.freeRegs))) {
            at = i;
            break;
        }
    }
    table.insert(table.begin() + static_cast<std::ptrdiff_t>(at), entry);
}

int EvalEntryTo(RegEntry& e, std::uint32_t regs) {
    if (e.byAddress) return GenAddrToReg(e.node, regs);
    return GenToReadReg(e.node, regs);
}

// The value of an entry evaluated wherever it lands, then brought into a register of regs.
int EvalEntryAnywhere(RegEntry& e) {
    if (e.byAddress) return GenAddrToReg(e.node, cg.freeRegs ? cg.freeRegs : cg.allRegs);
    GenNode(e.node, 0);
    int c = LocOf(e.node);
    if (IsRegLoc(c)) {
        // A register variable read for the last time gives its register up, but the argument's
        // value is still in it until the call: it stays taken.
        if (cg.freeRegs & RegBit(c)) AllocReg(RegBit(c));
        return c;
    }
    FreeLoc(c);
    int r = AllocReg(cg.freeRegs ? cg.freeRegs : cg.allRegs);
    LoadReg(r, e.node);
    return r;
}

bool IsRegVarIn(Node* node, int reg) {
    return IsSymbolLeaf(node) && VarIndexOf(NodeSym(node)) != 0x80 && LocOf(node) == reg;
}

// Computes the table's entries, largest need first; those that would leave the later ones without
// registers are parked on the stack and popped last entry first.
void PlaceRegEntries(std::vector<RegEntry>& table) {
    RegNeed acc = 0;
    for (std::size_t i = table.size(); i-- > 0;) {
        table[i].later = acc;
        acc = TrsMax(acc, table[i].need);
    }
    bool misplaced = false;
    for (RegEntry& e : table) {
        bool single = BitCount(e.target) == 1;
        std::uint32_t want = e.target;
        if (single && (cg.freeRegs & want)) {
            if (NeedFits(e.later, cg.freeRegs & ~want)) {
                e.loc = EvalEntryTo(e, want);
            } else {
                PushArg(MakeArgNode(e.byAddress ? MakeAddrNode(e.node) : e.node, nullptr));
                e.loc = kLocStack;
            }
            continue;
        }
        if (!single) {
            std::uint32_t free = cg.freeRegs & want;
            int r = EvalEntryTo(e, free ? free : cg.freeRegs);
            e.loc = r;
            continue;
        }
        // The target is busy: an argument already at home needs nothing.
        int target = LowestReg(want);
        if (!e.byAddress && IsRegVarIn(e.node, target)) {
            e.loc = target;
            continue;
        }
        int r = EvalEntryAnywhere(e);
        if (NeedFits(e.later, cg.freeRegs)) {
            e.loc = r;
            if (r != target) misplaced = true;
        } else {
            PushReg(r);
            e.loc = kLocStack;
        }
    }
    // Misplaced values go home by MOV while their register is free, else by XCHG with the value that
    // holds it.
    while (misplaced) {
        misplaced = false;
        bool progress = false;
        for (std::size_t i = 0; i < table.size(); ++i) {
            RegEntry& e = table[i];
            if (BitCount(e.target) != 1 || e.loc == kLocStack || e.loc == kLocUnset) continue;
            int target = LowestReg(e.target);
            if (e.loc == target) continue;
            if (cg.freeRegs & e.target) {
                AllocReg(e.target);
                MoveReg(target, e.loc);
                FreeLoc(e.loc);
                e.loc = target;
                progress = true;
                continue;
            }
            bool heldByEntry = false;
            for (std::size_t j = table.size(); j-- > 0;) {
                RegEntry& o = table[j];
                if (j == i || o.loc != target) continue;
                SwapRegs(e.loc, target);
                o.loc = e.loc;
                e.loc = target;
                progress = true;
                heldByEntry = true;
                break;
            }
            // Held by no argument: by a register variable whose last read was among the arguments
            // (one that lives past the call never gets a register the call destroys), which every
            // argument has been computed from by now, so the argument may take its register.
            if (!heldByEntry) {
                MoveReg(target, e.loc);
                FreeLoc(e.loc);
                e.loc = target;
                progress = true;
            }
            if (e.loc != target) misplaced = true;
        }
        if (misplaced && !progress) CgInternal(kCgCallShuffle);
    }
    for (std::size_t i = table.size(); i-- > 0;) {
        RegEntry& e = table[i];
        if (e.loc != kLocStack) continue;
        cg.freeRegs |= e.target & cg.scratchRegs;
        e.loc = PopReg(e.target);
    }
}

// A callee value in memory that the call can reach without a register.
bool PlainMemoryCallee(Node* callee) {
    if (NeedOf(callee) != 0 || IsConstNode(callee)) return false;
    if (!IsSymbolLeaf(callee)) return false;
    Symbol* s = NodeSym(callee);
    return VarIndexOf(s) == 0x80 && callee->kind != kSymVarParam && callee->kind != kSymResult;
}

void EmitIndirectCall(Node* callee, const RegEntry* entry, int cc, std::int32_t* pushed) {
    TypeRecord* t = NodeTypeOf(callee);
    bool mp = IsMethodPointerType(t);
    if (!entry) {
        GenNode(callee, 0);
        if (mp) {
            int r = AllocReg(RegBit(kEAX) | cg.freeRegs);
            GenByte(0x8B);
            GenModRMDisp(RegField(r), 4, callee);
            if (IsStackConvention(cc) || cc == kCallPascal) {
                PushReg(r);
                *pushed += 4;
            }
            FreeLoc(r);
        }
        GenByte(0xFF);
        GenModRM(0x10, callee);
        FreeLoc(LocOf(callee));
        return;
    }
    int r = entry->loc;
    if (!entry->byAddress && !mp) {
        Gen2Bytes(0xFF, static_cast<std::uint8_t>(0xD0 + HardwareReg(r)));
        FreeLoc(r);
        return;
    }
    if (mp) {
        if (IsStackConvention(cc) || cc == kCallPascal) {
            GenModRMBaseDisp(0xFF, 0x30, r, 4);
            cg.stackAdjust -= 4;
            *pushed += 4;
        } else {
            if (r == kEAX) CgInternal(kCgCallMethodPtrInEax);
            GenModRMBaseDisp(0x8B, RegField(kEAX), r, 4);
        }
    }
    GenModRMBaseDisp(0xFF, 0x10, r, 0);
    FreeLoc(r);
}

}  // namespace

bool IsAddressValue(const Node* e) {
    if (IsSymbolLeaf(e)) return false;
    if (e->kind == kNodeCommonSub) e = e->op2;
    return e && !IsSymbolLeaf(e) && e->kind == kNodeAddressOf;
}

bool ArgFitsReg(const TypeRecord* type) {
    if (!type) return true;
    if (type->form == kFormReal || type->form == kFormInt64) return false;
    if (IsMethodPointerType(type)) return false;
    if (type->size == 3 && type->form != kFormShortString) return false;
    if (type->size == 0 && type->form != kFormUntyped) return false;
    return true;
}

bool ArgTravelsByAddress(const TypeRecord* type) {
    if (!type) return false;
    if (type->form == kFormShortString) return true;
    return type->size > 4 || type->size < 1;
}

int ArgHomeReg(Node* arg, bool byAddress) {
    int c = LocOf(arg);
    if (!byAddress) return IsSymbolLeaf(arg) && VarIndexOf(NodeSym(arg)) != 0x80 && IsRegLoc(c) ? c : -1;
    return c >= kLocInd && c < kLocDisp ? c & 7 : -1;
}

std::int32_t PassArgs(Node* args, Node* callee, int cc, int linkLevel) {
    std::uint32_t avail = cc == kCallRegister ? kCallArgRegs : 0;
    bool mpCallee = false;
    if (callee) {
        std::int32_t size = NodeSize(callee);
        if (size != 4 && size != 8) CgInternal(kCgCallCalleeSize);
        mpCallee = size == 8;
        if (mpCallee) avail &= ~RegBit(kEAX);
    }
    std::vector<RegEntry> table;
    std::vector<Node*> collected;
    std::int32_t pushed = 0;
    bool linkDue = linkLevel >= 0;
    std::uint32_t usedArgRegs = 0;
    for (Node* arg = args; arg; arg = arg->op2) {
        Node* e = arg->op1;
        TypeRecord* t = ArgType(arg);
        if (t && t->size == 0 && t->form != kFormUntyped) {
            GenDiscard(e);
            continue;
        }
        if ((arg->nodeFlags & kParamOut) && IsAddressArg(e)) {
            if (ReleasedBeforeCall(e->op1)) arg->op1 = e = MakeFinalizeCall(e);
        }
        // A call's value is taken as it comes back (a write helper's file, a hidden result's
        // temporary), unless it is a value the parameter takes by address or on the stack (a record,
        // an Int64) or a value of its own (an Int64 or real result, pushed as one).
        bool address = IsAddressValue(e) || (e->kind == kNodeCall && ArgFitsReg(t) && !ArgTravelsByAddress(t) &&
                                             !IsValueOnlyResult(NodeTypeOf(e)));
        TypeRecord* vt = address ? nullptr : t;
        if ((address || ArgFitsReg(vt)) && (avail & ~usedArgRegs)) {
            int r = LowestReg(avail & ~usedArgRegs);
            usedArgRegs |= RegBit(r);
            bool byAddress = !address && ArgTravelsByAddress(vt);
            InsertRegArg(table, {e, byAddress, RegBit(r), NeedOf(e), 0, kLocUnset});
            continue;
        }
        if (IsStackConvention(cc)) {
            collected.push_back(arg);
            continue;
        }
        if (linkDue) {
            PushStaticLink(linkLevel);
            pushed += 4;
            linkDue = false;
        }
        pushed += PushArg(arg);
    }
    const RegEntry* calleeEntry = nullptr;
    if (callee && !PlainMemoryCallee(callee)) {
        std::uint32_t allowed = cg.allRegs & ~RegBit(kESP) & ~RegBit(kEBP);
        if (cc == kCallRegister) {
            allowed &= ~usedArgRegs;
            if (mpCallee) allowed &= ~RegBit(kEAX);
            if (allowed & ~kCallArgRegs & cg.freeRegs) allowed &= ~kCallArgRegs;
        }
        bool through = mpCallee || (!IsSymbolLeaf(callee) && callee->kind == kNodeIndir) ||
                       (IsSymbolLeaf(callee) && (callee->kind == kSymVarParam || callee->kind == kSymResult));
        InsertRegArg(table, {callee, through, allowed, NeedOf(callee), 0, kLocUnset});
    }
    if (linkDue) {
        PushStaticLink(linkLevel);
        pushed += 4;
    }
    for (std::size_t i = collected.size(); i-- > 0;) {
        Node* arg = collected[i];
        TypeRecord* t = ArgType(arg);
        bool block = t && (t->form == kFormRecord || t->form == kFormVariant) && !IsAddressValue(arg->op1) &&
                     !PassedByReference(t, static_cast<std::uint8_t>(cc));
        pushed += block ? PushBlock(arg->op1) : PushArg(arg);
    }
    PlaceRegEntries(table);
    if (callee) {
        for (const RegEntry& e : table)
            if (e.node == callee) calleeEntry = &e;
        EmitIndirectCall(callee, calleeEntry, cc, &pushed);
    }
    for (const RegEntry& e : table) {
        if (IsPairLoc(e.loc)) CgInternal(kCgCallArgInPair);
        // The argument registers stay taken until the call; the caller frees them after it.
        if (IsRegLoc(e.loc) && e.node != callee) {
            cg.regUseCount[static_cast<std::size_t>(e.loc)] = 0;
            cg.scratchRegs |= RegBit(e.loc) & cg.regsAvail;
        }
    }
    return pushed;
}

std::int32_t StackParamBytes(TypeRecord* routineType, bool hasSelf) {
    if (!routineType || (routineType->size != 4 && routineType->size != 8)) CgInternal(kCgCallRoutineTypeSize);
    std::uint8_t cc = routineType->proc.callConv;
    std::uint32_t free =
        cc == kCallRegister ? (routineType->size == 8 ? RegBit(kEDX) | RegBit(kECX) : kCallArgRegs) : 0;
    std::int32_t bytes = hasSelf ? 4 : 0;
    for (Symbol* p = routineType->proc.params; p && p->kind >= kSymValParam && p->kind <= kSymResult; p = p->next) {
        if (p->kind == kSymValParam) {
            TypeRecord* t = p->type ? MakeTypeConcrete(p->type) : nullptr;
            if (ArgFitsReg(t) && free) {
                free &= free - 1;
                continue;
            }
            ParamPlacement place = PlaceValueParam(t, cc);
            bytes += place.home == ParamHome::kNone ? 0 : place.size;
        } else {
            if (free) {
                free &= free - 1;
                continue;
            }
            bytes += 4;
        }
    }
    return bytes;
}

}  // namespace x86
