// Statement start and register-variable use counts.

#include "statement_start.h"

#include "codegen_state.h"
#include "line_numbers.h"
#include "locations.h"
#include "open_parameters.h"
#include "symbol.h"
#include "temp_fields.h"
#include "tree_nodes.h"
#include "type_records.h"

std::array<RegVarEntry, kMaxRegVars> varTab{};
int varCnt = 0;

namespace {

constexpr std::uint8_t kNoStatementStart = 0x10;
constexpr std::uint8_t kNodeAssignShortString = 37;
constexpr std::uint8_t kNodeShortStringCat = 148;
constexpr std::uint8_t kNodeBreak = 191;
constexpr std::uint8_t kNodeContinue = 192;
std::int32_t stmtLine = 0;

bool IsRegVarLeaf(const Node* n) {
    return IsSymbolLeaf(n) && n->kind < kSymField && n->kind != kSymAbsolute &&
           VarIndexOf(reinterpret_cast<const Symbol*>(n)) != 0x80;
}

bool HasOperands(const Node* n, bool* two) {
    std::uint8_t flags = gNodeInfo[n->kind].flags;
    *two = (flags & kKindTwoOperands) != 0;
    return (flags & (kKindOneOperand | kKindTwoOperands)) != 0;
}

bool IsStringCastTarget(const TypeRecord* t) {
    return t && t->form >= kFormShortString && t->form <= kFormUnicodeString;
}

// The hidden length variable a node uses through a type alone: the maximum length of a
// short-string destination or result, the length of a string cast's source, the bound of a range
// check against an open parameter's high bound.
Symbol* HiddenLengthUse(Node* n) {
    switch (n->kind) {
        case kNodeAssignShortString: return n->op1 ? OpenHighBoundOf(NodeTypeOf(n->op1)) : nullptr;
        case kNodeShortStringCat: return OpenHighBoundOf(n->type);
        case kNodeConvert: return IsStringCastTarget(n->type) && n->op1 ? OpenHighBoundOf(NodeTypeOf(n->op1)) : nullptr;
        case kNodeRangeCheck: return RangeBoundVariableOf(n->type);
        default: return nullptr;
    }
}

// Visits every register-variable leaf; stops early when visit answers true.
template <typename Visit>
bool Walk(Node* n, const Visit& visit) {
    while (n) {
        if (IsSymbolLeaf(n)) return IsRegVarLeaf(n) && visit(n);
        // A jump out of a loop names the loop, whose variables are not this statement's uses.
        if (n->kind == kNodeBreak || n->kind == kNodeContinue) return false;
        if (Symbol* hidden = HiddenLengthUse(n)) {
            Node* leaf = SymNode(hidden);
            if (IsRegVarLeaf(leaf) && visit(leaf)) return true;
        }
        if (n->kind >= kNodeField && n->kind <= kNodeElement) {
            if ((n->kind == kNodeFieldLike || n->kind == kNodeElement) && Walk(n->op3, visit)) return true;
            n = n->op2;
            continue;
        }
        bool two = false;
        if (!HasOperands(n, &two)) return false;
        if (two && Walk(n->op2, visit)) return true;
        n = n->op1;
    }
    return false;
}

// The holders of the common subexpressions bound in the statement. The temporaries pass counts a
// holder neither as read nor as live when its binding and its reads are in one statement, but its
// register holds the value from the binding to the last read: it is not the statement's scratch.
std::uint32_t BoundHolders(Node* n) {
    std::uint32_t set = 0;
    while (n && !IsSymbolLeaf(n)) {
        if (n->kind == kNodeBreak || n->kind == kNodeContinue) break;
        if (n->kind == kNodeCommonSub && n->op1 && IsRegVarLeaf(n->op1)) {
            std::uint8_t index = VarIndexOf(NodeSym(n->op1));
            if (index < varCnt && index < kMaxRegVars) set |= 1u << index;
        }
        if (n->kind >= kNodeField && n->kind <= kNodeElement) {
            if (n->kind == kNodeFieldLike || n->kind == kNodeElement) set |= BoundHolders(n->op3);
            n = n->op2;
            continue;
        }
        bool two = false;
        if (!HasOperands(n, &two)) break;
        if (two) set |= BoundHolders(n->op2);
        n = n->op1;
    }
    return set;
}

}  // namespace

// The temporaries pass keeps a statement's sets beside the tree (its work words hold the need and
// the variable number): the variables it reads, those live on its entry and those live after it.
StmtVarSets VarSetsOf(const Node* stmt) {
    const StmtSets& s = StmtSetsOf(stmt);
    return {s.use, s.liveIn, s.liveOut};
}

void SetVarSets(Node* stmt, const StmtVarSets& sets) {
    StmtSets& s = StmtSetsOf(stmt);
    s.use = sets.inside;
    s.liveIn = sets.around;
    s.liveOut = sets.after;
}

std::uint32_t ScratchRegsFor(std::uint32_t set) {
    std::uint32_t regs = cg.regsAvail;
    for (int i = 0; i < varCnt && i < kMaxRegVars; ++i)
        if (set & (1u << i)) regs &= ~varTab[static_cast<std::size_t>(i)].regMask;
    return regs;
}

std::uint32_t FpuSlotsFor(std::uint32_t set, int bodyFpuNeed) {
    int usable = 8 - bodyFpuNeed;
    std::uint32_t slots = usable <= 0 ? 0 : (usable >= 8 ? 0xFFu : (1u << usable) - 1);
    for (int i = 0; i < varCnt && i < kMaxRegVars; ++i)
        if (set & (1u << i)) slots &= ~varTab[static_cast<std::size_t>(i)].fpuMask;
    return slots;
}

void CountVarUse(int loc) {
    int r = locBaseReg[static_cast<std::size_t>(loc)];
    if (r >= 0 && r < 8) cg.regUseCount[static_cast<std::size_t>(r)] += 1;
}

void UncountVarUse(int loc) {
    int r = locBaseReg[static_cast<std::size_t>(loc)];
    if (r < 0 || r >= 8) return;
    std::int32_t& count = cg.regUseCount[static_cast<std::size_t>(r)];
    if (count-- == 1) {
        cg.scratchRegs |= RegBit(r);
        cg.freeRegs |= RegBit(r);
    }
}

void CountVarUses(Node* tree) {
    Walk(tree, [](Node* leaf) {
        CountVarUse(LocOf(leaf));
        return false;
    });
}

void UncountVarUses(Node* tree) {
    Walk(tree, [](Node* leaf) {
        UncountVarUse(LocOf(leaf));
        return false;
    });
}

bool TreeUsesVarLoc(Node* tree, int loc) {
    if (!tree) return true;
    return Walk(tree, [loc](Node* leaf) { return LocOf(leaf) == loc; });
}

void BeginStatement(Node* stmt) {
    if (stmt->nodeFlags & kNoStatementStart) return;
    StmtVarSets sets = VarSetsOf(stmt);
    // Only a statement the temporaries pass saw defines variables; nodes made later have no sets.
    const StmtSets& recorded = StmtSetsOf(stmt);
    std::uint32_t defined = recorded.pDef | recorded.dDef;
    std::uint32_t live = sets.inside | sets.around | (defined && varCnt > 0 ? BoundHolders(stmt) & defined : 0);
    std::uint32_t scratch = ScratchRegsFor(live);
    cg.freeRegs = cg.scratchRegs = scratch;
    if (live & ~sets.after) {
        cg.regUseCount.fill(kUseForever);
        std::uint32_t dying = ScratchRegsFor(sets.after) & ~scratch;
        for (int r = 0; r < 8; ++r)
            if (dying & RegBit(r)) cg.regUseCount[static_cast<std::size_t>(r)] = 0;
        CountVarUses(stmt);
    } else if (varCnt > 0) {
        cg.regUseCount.fill(kUseForever);
    }
    stmtLine = stmt->line;
    std::uint32_t registered = 0;
    for (int i = 0; i < varCnt && i < kMaxRegVars; ++i) {
        const RegVarEntry& e = varTab[static_cast<std::size_t>(i)];
        if (e.regMask || e.fpuMask) registered |= 1u << i;
    }
    GenLineNumLive(stmt->line, sets.around & registered & cg.lineRecordFilter);
}

std::int32_t CgStatementLine() { return stmtLine; }
