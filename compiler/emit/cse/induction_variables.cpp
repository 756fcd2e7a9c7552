// Induction variables of for loops: loop records, the pointer temporaries with their
// initialisations and increments, and the reduction of the array accesses that use them.

#include "induction_variables.h"

#include <climits>
#include <cstring>

#include "cse_walk.h"
#include "diagnostics.h"
#include "index_factors.h"
#include "memory.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "string_pointer_operators.h"
#include "type_records.h"
#include "value_table.h"
#include "variable_table.h"

namespace induct {
// Replaces array accesses indexed by for-loop variables with dereferences of pointer temporaries
// while the tree is walked. InductEnterStmt and InductExitStmt must bracket each for statement,
// since curForLoop and its parent links tell InductExpr which loops surround an access. InductExpr
// adds up the stride per loop level, finds or makes a pointer for the innermost level that moves,
// and rewrites the access. The pointer's initialisation is inserted at once, while the increments
// wait until the loop is left. The records form a tree under rootLoop, which stands for being
// outside any for loop.
ForLoopRec rootLoop{};
ForLoopRec* curForLoop = &rootLoop;
}  // namespace induct

using namespace induct;

namespace {

// Loops further out than this are ignored when an index is matched to a control variable.
constexpr int kIvLevels = 10;
constexpr std::uint8_t kIvMadeByOptimiser = 0x80;
// Once the variable table holds this many variables, pointers of finished loops are taken over
// before new ones are made.
constexpr int kIvRecycleAt = 32;

template <typename T>
T* IvAlloc() {
    auto* p = static_cast<T*>(ExprAllocAlignedZ(static_cast<std::int32_t>(sizeof(T))));
    return p;
}

bool IvIsConst(const Node* n) { return n && !IsSymbolLeaf(n) && n->kind == kNodeConst; }

// An unsigned type of at least 4 bytes is zero-extended, so a stored -1 reads as 4294967295; other
// ordinals are sign-extended from 32 bits.
std::int64_t IvConstValue(const Node* n) {
    TypeRecord* t = n->type;
    if (t && t->form == kFormInt64) {
        std::int64_t v = 0;
        if (n->value) std::memcpy(&v, n->value, sizeof v);
        return v;
    }
    if (t && t->ord.low >= 0 && t->size >= 4) return static_cast<std::uint32_t>(n->ivalue);
    return static_cast<std::int32_t>(n->ivalue);
}

// The loop's constant start value, or 0.
std::int64_t IvStartOf(const ForLoopRec* loop) {
    Node* start = loop->stmt ? loop->stmt->fr.start : nullptr;
    return IvIsConst(start) ? IvConstValue(start) : 0;
}

void IvAddWeight(Symbol* s, std::int32_t w) {
    VarEntry& e = tempcalc::varTab[static_cast<std::size_t>(EnterVar(s))];
    e.weight = e.weight > INT32_MAX - w ? INT32_MAX : e.weight + w;
}

// Links the record as the newest child of the current loop and makes it current.
void IvEnterForLoop(Node* f) {
    ForLoopRec* rec = IvAlloc<ForLoopRec>();
    rec->next = curForLoop->children;
    curForLoop->children = rec;
    rec->parent = curForLoop;
    rec->control = f->fr.controlVar;
    rec->step = f->fr.downto ? -1 : 1;
    rec->stmt = f;
    rec->loopEnd = f->fr.incr;
    // Without constant bounds the range stays as wide as possible, so a range check on the control
    // variable is not taken to be covered.
    rec->low = INT64_MIN;
    rec->high = INT64_MAX;
    if (f->fr.constBounds && IvIsConst(f->fr.start) && IvIsConst(f->fr.end)) {
        rec->low = IvConstValue(f->fr.start);
        rec->high = IvConstValue(f->fr.end);
        // Counting from 10 down to 1 arrives as low 10 and high 1; the swap makes it 1 to 10.
        if (f->fr.downto) std::swap(rec->low, rec->high);
    }
    curForLoop = rec;
}

// Puts the statement after the one in the slot; a single statement becomes a list.
void IvInsertStmt(Node*& place, Node* stmt, std::int32_t line) {
    stmt->line = line;
    if (!place) {
        place = stmt;
        return;
    }
    if (place->kind != kNodeStmtList) {
        // The slot's node itself becomes the list and its former content moves to a copy, so
        // pointers to the node stay valid. The copy must be complete before the fields are
        // cleared.
        Node* copy = static_cast<Node*>(ExprDupMem(place, NodeSizeOf(place->kind)));
        copy->op3 = nullptr;
        copy->op4 = nullptr;
        copy->nodeFlags |= kIvMadeByOptimiser;
        std::uint8_t flags = place->nodeFlags & kNodeUpwardMask;
        std::memset(reinterpret_cast<char*>(place) + offsetof(Node, work), 0,
                    static_cast<std::size_t>(kNodeStmtSize) - offsetof(Node, work));
        place->kind = kNodeStmtList;
        place->nodeFlags = flags;
        place->type = VoidType();
        place->line = copy->line;
        place->op1 = copy;
        place->op2 = copy;
    }
    // op1 of a list is its first statement and op2 its last; op3 and op4 link a statement to the
    // one before and after it.
    Node* last = place->op2;
    last->op4 = stmt;
    stmt->op3 = last;
    stmt->op4 = nullptr;
    place->op2 = stmt;
}

Node* IvNewStmt(std::uint8_t kind, Node* target, Node* value) {
    Node* n = MakeStatement(kind, target, value);
    n->nodeFlags |= kIvMadeByOptimiser;
    return n;
}

void IvCreateIncrement(ForLoopRec* loop, IndVar* v) {
    Node* end = loop->loopEnd;
    if (!end) return;
    // The first statement is the loop's own step, as pointer increments are appended after it.
    // Reusing its kind with the plain stride moves the pointer in the same direction as the
    // control variable.
    Node* model = end->kind == kNodeStmtList ? end->op1 : end;
    TypeRecord* t = v->temp->type;
    Node* amount =
        t->size == StdType(kStdInteger)->size ? StdConst(kStdInteger, v->stride) : StdConst(kStdNativeInt, v->stride);
    Node* stmt = IvNewStmt(model->kind, SymNode(v->temp), amount);
    IvAddWeight(v->temp, cse::stmtWeight);
    IvInsertStmt(loop->stmt->fr.incr, stmt, end->line);
    loop->loopEnd = loop->stmt->fr.incr;
}

void IvExitForLoop() {
    ForLoopRec* loop = curForLoop;
    // Done on leaving the loop, when the pointers that its accesses need are known. A later loop
    // may then take over a pointer, since its increment here has already been written.
    for (IndVar* v = loop->indVars; v; v = v->next) IvCreateIncrement(loop, v);
    curForLoop = loop->parent ? loop->parent : &rootLoop;
}

bool IvIsInductPtr(Node* base) {
    if (!base || !IsSymbolLeaf(base)) return false;
    for (ForLoopRec* loop = curForLoop; loop && loop != &rootLoop; loop = loop->parent)
        for (IndVar* v = loop->indVars; v; v = v->next)
            if (SymNode(v->temp) == base) return true;
    return false;
}

IndVar* IvTakeFrom(ForLoopRec* loop) {
    IndVar* v = loop->indVars;
    if (v) loop->indVars = v->next;
    return v;
}

// Earlier loops of the same level are done with their pointers: one of theirs is taken over.
IndVar* IvRecycleIndVar(ForLoopRec* loop) {
    if (tempcalc::varCnt < kIvRecycleAt) return nullptr;
    for (ForLoopRec* s = loop->next; s; s = s->next)
        if (IndVar* v = IvTakeFrom(s)) return v;
    for (ForLoopRec* s = loop->next; s; s = s->next)
        for (ForLoopRec* c = s->children; c; c = c->next)
            if (IndVar* v = IvTakeFrom(c)) return v;
    return nullptr;
}

// A recycled pointer keeps only its temporary; base, stride and offset are set anew.
IndVar* IvCreateIndVar(ForLoopRec* loop, Node* base, std::int32_t stride, std::int64_t offset) {
    IndVar* v = IvRecycleIndVar(loop);
    if (!v) {
        v = IvAlloc<IndVar>();
        v->temp = MakeTempVar(StdType(kStdPointer), 0);
    }
    v->base = base;
    v->stride = stride;
    v->offset = offset;
    v->next = loop->indVars;
    loop->indVars = v;
    EnterVar(v->temp);
    return v;
}

// The offset is not compared, because a difference can be added in the dereference. Chain offsets
// -4 and 0 over one base share a pointer made with -4, and the second access reads at 0 - (-4) = 4
// from it.
IndVar* IvFindIndVar(ForLoopRec* loop, Node* base, std::int32_t stride) {
    for (IndVar* v = loop->indVars; v; v = v->next)
        if (v->base == base && v->stride == stride) return v;
    return nullptr;
}

bool IvIsVolatileBase(Node* base) {
    if (!base) return false;
    if (IsSymbolLeaf(base)) return IsVolatileLocation(base);
    return base->kind >= kNodeField && base->kind <= kNodeElement && (base->nodeFlags & kNodeVolatile);
}

// The element of the base at the byte offset, indexed by the index times the stride when there is one.
Node* IvIndexExpr(Node* base, Symbol* index, std::int32_t stride, std::int64_t offset) {
    if (!index) {
        Node* n = MakeOp(kNodeField, StdType(kStdUntyped), nullptr, base);
        n->ivalue = static_cast<std::intptr_t>(offset);
        if (IvIsVolatileBase(base)) n->nodeFlags |= kNodeVolatile;
        return n;
    }
    // The scale covers at most three factors of two and a multiplication the rest: a stride of 12
    // becomes scale 2 and factor 3.
    std::uint16_t scale = StrideScale(stride);
    Node* x = SymNode(index);
    TypeRecord* native = StdType(kStdNativeInt);
    // An index narrower than the native integer is widened before the multiplication, so the
    // product is not computed in the narrow type.
    if (index->type && index->type->size < native->size) x = Cast(x, native->size <= 4 ? StdType(kStdInteger) : native);
    Node* n = MakeOp(kNodeElement, StdType(kStdUntyped), nullptr, base);
    n->ivalue = static_cast<std::intptr_t>(offset);
    n->op3 = MakeIntMul(x, stride >> scale);
    n->op4 = reinterpret_cast<Node*>(static_cast<std::uintptr_t>(scale));
    if (IvIsVolatileBase(base)) n->nodeFlags |= kNodeVolatile;
    return n;
}

// Builds the pointer's first value. Take a[i][j] with 4-byte elements, both bounds and both loops
// starting at 1: the strides are 40 and 4 and the chain offset is -44. The outer pointer has
// offset -40 and starts at -40 + 40 = 0. The inner one has offset -44, its base already includes
// -40, and so it starts at -4 + 4 = 0 from the outer pointer.
void IvCreateAssignment(IndVar* v, ForLoopRec* loop, std::int64_t passedOffset) {
    Node* f = loop->stmt;
    std::int64_t b = v->offset;
    Node* base = v->base;
    if (IvIsInductPtr(base)) {
        base = MakeOp(kNodeIndir, StdType(kStdUntyped), nullptr, base);
        base->ivalue = 0;
        // An outer pointer already includes passedOffset, so only the difference is added; the
        // full offset would count it twice.
        b = v->offset - passedOffset;
    } else if (IsSymbolLeaf(base) && base->kind != kSymConst && base->kind != kSymThreadVar) {
        IvAddWeight(NodeSym(base), 256);
    }
    Symbol* index = nullptr;
    // A constant start is folded into the offset. Otherwise the control variable serves as the
    // index, so this statement has to run after that variable has received its start value.
    if (IvIsConst(f->fr.start))
        b += IvConstValue(f->fr.start) * v->stride;
    else
        index = loop->control;
    Node* element = IvIndexExpr(base, index, v->stride, b);
    Node* address = MakeOp(kNodeAddressOf, StdType(kStdPointer), element, nullptr);
    // The address of the variable itself is taken here, so it must be able to live in memory.
    if (IsSymbolLeaf(v->base) && v->base->kind <= kSymValParam) MakeVarAddressable(NodeSym(v->base));
    Node* stmt = IvNewStmt(kNodeAssignOrd, SymNode(v->temp), address);
    IvInsertStmt(f->fr.further, stmt, f->fr.further ? f->fr.further->line : f->line);
}

// Level 0 is the current loop and each step goes one loop outwards; null when there is no such
// loop.
ForLoopRec* IvLoopAt(int k) {
    ForLoopRec* loop = curForLoop;
    for (int i = 0; i < k && loop && loop != &rootLoop; ++i) loop = loop->parent;
    return loop && loop != &rootLoop ? loop : nullptr;
}

// The base for level k: the outer levels' pointers, when they move too, take the base's place.
Node* IvGetBase(Node* base, const std::int32_t* s, int k, std::int64_t& offset) {
    int outer = k + 1;
    ForLoopRec* loop = outer < kIvLevels ? IvLoopAt(outer) : nullptr;
    if (!loop) return base;
    std::int64_t value = IvStartOf(loop) * s[outer] + offset;
    base = IvGetBase(base, s, outer, value);
    // A level whose variable does not occur in the index needs no pointer of its own and passes
    // the outer base through.
    if (s[outer] == 0) {
        offset = value;
        return base;
    }
    IndVar* v = IvFindIndVar(loop, base, s[outer]);
    if (!v) {
        v = IvCreateIndVar(loop, base, s[outer], offset);
        IvCreateAssignment(v, loop, value);
    }
    offset = v->offset;
    return SymNode(v->temp);
}

// The loop level whose control variable the term is, or -1.
int IvControlLevel(Node* term) {
    if (!term || !IsSymbolLeaf(term) || term->kind != kSymVar || NodeSym(term)->level != decLevel) return -1;
    ForLoopRec* loop = curForLoop;
    for (int k = 0; k < kIvLevels && loop && loop != &rootLoop; ++k, loop = loop->parent)
        if (loop->control == NodeSym(term)) return k;
    return -1;
}

// A range check of a control variable whose loop stays within the checked range.
int IvCheckedControlLevel(Node* term) {
    if (!term || IsSymbolLeaf(term) || term->kind != kNodeRangeCheck || !term->type) return -1;
    int k = IvControlLevel(StripWidening(term->op1));
    if (k < 0) return -1;
    ForLoopRec* loop = IvLoopAt(k);
    return loop->low >= term->type->ord.low && term->type->ord.high >= loop->high ? k : -1;
}

// Changes the node in place, so the nodes above it in the chain keep their link. What the
// pointer's own offset lacks is put on the dereference.
void IvReplaceOccurrence(Node* node, IndVar* v, std::int64_t chainOffset) {
    if (!IsIndexKind(node)) InternalError("I", kIReplaceNotIndex);
    node->kind = kNodeIndir;
    node->op2 = SymNode(v->temp);
    node->op3 = nullptr;
    node->op4 = nullptr;
    node->ivalue = static_cast<std::intptr_t>(chainOffset - v->offset);
    IvAddWeight(v->temp, cse::stmtWeight);
}

}  // namespace

void InductInit() {
    rootLoop = ForLoopRec{};
    curForLoop = &rootLoop;
}

void InductEnterStmt(Node* statement) {
    if (statement && statement->kind == kNodeFor) IvEnterForLoop(statement);
}

void InductExitStmt(Node* statement) {
    if (statement && statement->kind == kNodeFor && curForLoop != &rootLoop) IvExitForLoop();
}

void InductExpr(Node* index) {
    if (curForLoop == &rootLoop || !CseOptimising() || !IsIndexKind(index)) return;
    Node* chain[64];
    int depth = 0;
    Node* base = index;
    while (IsIndexKind(base) && depth < 64) {
        chain[depth++] = base;
        base = base->op2;
    }
    // This also turns away chains of more than 64 index nodes, for which base is still an index
    // node here.
    if (!base || !IsSymbolLeaf(base) || base->kind == kSymThreadVar) return;

    std::int32_t s[kIvLevels] = {};
    for (int j = 0; j < depth; ++j) {
        Node* m = chain[j];
        if (!m->op3) continue;
        IndexTerm t = ReadIndexTerm(m->op3);
        std::uint16_t scale = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(m->op4));
        // Several indexes by one variable add up in its level: factor 10 and factor 1, both at
        // scale 2, give 40 + 4 = 44.
        std::int64_t f = static_cast<std::int64_t>(t.factor) << scale;
        int k = IvControlLevel(t.term);
        if (k < 0) k = IvCheckedControlLevel(t.term);
        if (k >= 0 && f >= INT32_MIN && f <= INT32_MAX) {
            s[k] = static_cast<std::int32_t>(s[k] + f);
            m->op3 = nullptr;
            m->op4 = nullptr;
            continue;
        }
        // The index that stays moves out to the outermost node that lost its own.
        for (int o = 0; o < j; ++o) {
            if (chain[o]->op3) continue;
            chain[o]->op3 = m->op3;
            chain[o]->op4 = m->op4;
            m->op3 = nullptr;
            m->op4 = nullptr;
            break;
        }
    }
    int level = -1;
    // Level 0 is the innermost loop, so the first nonzero stride belongs to the loop that changes
    // the address most often; levels further out are handled through the base.
    for (int k = 0; k < kIvLevels; ++k)
        if (s[k] != 0) {
            level = k;
            break;
        }
    if (level < 0) return;
    Node* innermost = chain[depth - 1];
    // Remaining indexes were moved outwards into the freed nodes, so the innermost node must have
    // none left; it is about to become a dereference, which has no place for an index.
    if (innermost->op3) InternalError("I", kINoFreeIndex);
    std::int64_t chainOffset = 0;
    for (int j = 0; j < depth; ++j) {
        chainOffset += static_cast<std::int64_t>(chain[j]->ivalue);
        // The offsets are now counted in chainOffset and would be added twice if they stayed in
        // the nodes.
        chain[j]->ivalue = 0;
    }
    ForLoopRec* loop = IvLoopAt(level);
    // IvGetBase reads this as the start offset and replaces it by what the base already includes.
    // The pointer therefore records chainOffset, while the initialisation gets the adjusted
    // offset.
    std::int64_t offset = IvStartOf(loop) * s[level] + chainOffset;
    Node* b = IvGetBase(base, s, level, offset);
    IndVar* v = IvFindIndVar(loop, b, s[level]);
    if (!v) {
        v = IvCreateIndVar(loop, b, s[level], chainOffset);
        IvCreateAssignment(v, loop, offset);
    }
    IvReplaceOccurrence(innermost, v, chainOffset);
}

void InductGoto(Node*) {}
void InductContinue(Node*) {}
void InductAsg(Node*) {}
// The accesses were rewritten in place during the walk, so the body is returned as it came.
Node* InductOptimize(Node* body) { return body; }
