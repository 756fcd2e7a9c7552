// The node-kind table and the makers of constant, operator, argument-list, sequence and
// generic-reference nodes.

#include "tree_nodes.h"

#include <array>
#include <cstring>

#include "constant_values.h"
#include "expression_services.h"
#include "lookup_services.h"
#include "options.h"
#include "symbol_table.h"
#include "type_records.h"

namespace {

// Record shapes, from nothing at all for symbol leaves up to the tails of loops, cases and for
// statements. The shape fixes how many bytes of a Node exist for a kind, so a slot beyond that
// size must not be read or written.
enum Variant : std::uint8_t { kLeaf, kSmall, kConstant, kOperator, kWide, kStmt, kLoop, kCase, kFor, kStepped };

// Turns a shape into bytes at compile time. Leaves give 0 because a symbol record stands in the
// slot there instead of a node.
constexpr std::int32_t VariantSize(Variant v) {
    switch (v) {
        case kLeaf: return 0;
        case kSmall: return kNodeSmallSize;
        case kConstant: return kNodeConstSize;
        case kOperator: return kNodeOpSize;
        case kWide: return kNodeWideSize;
        case kStmt: return kNodeStmtSize;
        case kLoop: return kNodeLoopSize;
        case kCase: return kNodeCaseSize;
        case kFor: return kNodeForSize;
        case kStepped: return kNodeSteppedSize;
    }
    return 0;
}

constexpr std::uint8_t k1 = kKindOneOperand;
constexpr std::uint8_t k2 = kKindTwoOperands;
constexpr std::uint8_t kS = kKindStatement;

// Both ends are inclusive: the row {42, 51} fills ten table entries. The layout picks the case in
// the walker, the copier and the side-effect test, so a new layout number needs a look at all
// three switches.
struct KindRange {
    int first;
    int last;
    Variant variant;
    std::uint8_t layout;
    std::uint8_t flags;
};

// Every kind, in ranges of kinds that look alike.
constexpr KindRange kKindRanges[] = {
    {0, 26, kLeaf, 0, 0},            // symbols used as operands
    {27, 27, kStmt, 1, kS},          // empty statement, bare type
    {28, 28, kConstant, 2, 0},       // constant
    {29, 30, kWide, 8, 0},           // field access, dereference
    {31, 32, kWide, 9, 0},           // indexed access, array indexing
    {33, 33, kOperator, 3, k1},      // address of
    {34, 34, kOperator, 4, k2},      // argument-list cell
    {35, 41, kStmt, 15, kS | k2},    // assignments by value class
    {42, 51, kOperator, 4, k2},      // 32-bit arithmetic
    {52, 63, kStmt, 15, kS | k2},    // in-place 32-bit updates, operator increments
    {64, 68, kOperator, 3, k1},      // negation, not, Odd, Swap, unary plus
    {69, 69, kStmt, 15, kS | k2},    // Int64 assignment
    {70, 79, kOperator, 4, k2},      // Int64 arithmetic
    {80, 91, kStmt, 15, kS | k2},    // in-place Int64 updates, increments
    {92, 93, kOperator, 3, k1},      // Int64 negation, not
    {94, 103, kOperator, 4, k2},     // Int64 comparisons, real arithmetic
    {104, 104, kOperator, 3, k1},    // real negation
    {105, 110, kStmt, 15, kS | k2},  // in-place real updates
    {111, 112, kOperator, 4, k2},    // Boolean and, or
    {113, 113, kOperator, 3, k1},    // Boolean not
    {114, 169, kOperator, 4, k2},    // comparisons, sets, concatenations, Variants
    {170, 171, kStmt, 15, kS | k2},  // in-place Variant add, subtract
    {172, 172, kStmt, 11, kS | k2},  // standard-routine call
    {173, 173, kStmt, 10, kS | k2},  // routine call
    {174, 174, kOperator, 3, k1},    // type conversion
    {175, 175, kStmt, 12, kS | k1},  // value dropped
    {176, 176, kStmt, 13, kS | k1},  // I/O result test
    {177, 177, kStmt, 16, kS | k2},  // statement list
    {178, 178, kStmt, 24, kS},       // if
    {179, 179, kStmt, 25, kS},       // if-else
    {180, 181, kLoop, 17, kS},       // while, repeat
    {182, 182, kCase, 18, kS},       // case
    {183, 183, kFor, 19, kS},        // for
    {184, 184, kStmt, 26, kS},       // goto
    {185, 185, kStmt, 28, kS},       // label
    {186, 186, kOperator, 5, k2},    // common subexpression
    {187, 187, kStmt, 12, kS | k1},  // no-operation wrapper
    {188, 188, kOperator, 4, k2},    // bounds check
    {189, 190, kStmt, 15, kS | k2},  // Include, Exclude
    {191, 192, kStmt, 21, kS},       // Break, Continue
    {193, 193, kStmt, 29, kS},       // exit
    {194, 194, kStmt, 23, kS},       // assembler block
    {195, 195, kStmt, 14, kS},       // raise
    {196, 196, kStmt, 31, kS},       // try-except
    {197, 197, kStmt, 32, kS},       // try-finally
    {198, 198, kCase, 33, kS},       // exception handlers
    {199, 199, kOperator, 4, k2},    // is
    {200, 200, kOperator, 6, k2},    // as
    {201, 201, kOperator, 4, k2},    // array or list constructor
    {202, 202, kStepped, 20, kS},    // stepped loop
    {203, 204, kStmt, 14, kS | k2},  // sequence, and its sibling
    {205, 205, kOperator, 7, k2},    //
    {206, 206, kStmt, 22, kS},       //
    {207, 207, kStmt, 30, kS},       //
    {208, 208, kStmt, 27, kS},       // assembler jump
    {209, 211, kOperator, 3, k1},    // weak reference, boxing, unboxing
    {212, 212, kOperator, 35, 0},    // unresolved generic identifier
    {213, 213, kStmt, 15, kS | k2},  // generic assignment
    {214, 218, kOperator, 4, k2},    // generic member, index, initialisers, conversion
    {219, 220, kOperator, 3, k1},    // generic type reference, cast
    {221, 222, kOperator, 4, k2},    // generic method, routine reference
    {223, 223, kStmt, 15, kS | k2},  // const parameter copy
    {224, 224, kOperator, 3, k1},    // const parameter copy access
    {225, 225, kSmall, 36, 0},       //
};

// Unrolls the ranges into one row per kind, so that a lookup is a plain index. The table starts
// zeroed, which leaves a kind that no range covers with kind 0 and size 0 for TableComplete to
// find.
constexpr std::array<NodeInfo, kNodeKindCount> BuildNodeInfo() {
    std::array<NodeInfo, kNodeKindCount> table{};
    for (const KindRange& r : kKindRanges)
        for (int k = r.first; k <= r.last; ++k)
            table[k] = NodeInfo{k, VariantSize(r.variant), r.layout, r.flags, {0, 0}};
    return table;
}

constexpr std::array<NodeInfo, kNodeKindCount> kNodeInfo = BuildNodeInfo();

// Every kind has its row, numbered by itself.
constexpr bool TableComplete() {
    // If no range covered kind 50, its row would still say kind 0 and fail the first test. Size 0
    // is accepted below kNodeEmpty, where the symbol leaves are.
    for (int k = 0; k < kNodeKindCount; ++k)
        if (kNodeInfo[k].kind != k || (k >= kNodeEmpty && kNodeInfo[k].size == 0)) return false;
    return true;
}
static_assert(TableComplete(), "every node kind needs its row");

void* AllocFrom(const AllocatorTable* allocator, std::int32_t size) {
    // A null allocator means the expression arena, the same as naming its table.
    if (!allocator || allocator == &ExprAllocator) return ExprAllocAlignedZ(size);
    void* p = allocator->alloc(allocator, size);
    // MakeConstNodeZ sets four fields and leaves the rest, so memory from another allocator is
    // cleared here; otherwise nodeFlags and the work words would hold leftover bytes.
    std::memset(p, 0, static_cast<std::size_t>(size));
    return p;
}

std::int32_t NodeScannerLine() { return expressionServices.scannerLine ? expressionServices.scannerLine() : 0; }

}  // namespace

// Initialised at compile time, so initialisers of static objects in other modules can already
// index it.
constinit const std::array<NodeInfo, kNodeKindCount> gNodeInfo = kNodeInfo;

TypeRecord* VoidType() { return StdType(kStdUntyped); }

// The mask cuts the kind to its byte, so 0x11C is looked up as 28. What remains must still be
// below kNodeKindCount.
std::int32_t NodeSizeOf(std::int32_t kind) { return gNodeInfo[kind & 0xFF].size; }

// ---- constants ----------------------------------------------------------------------------

Node* MakeConstNodeZ(TypeRecord* type, void* value, const AllocatorTable* allocator) {
    // A constant's record ends before op2, so op2 and everything after it do not exist on this
    // node.
    Node* n = static_cast<Node*>(AllocFrom(allocator, kNodeConstSize));
    n->kind = kNodeConst;
    n->valueFlags = kValConstant;
    n->type = type;
    // The pointer is stored as given, so the cell behind it has to live as long as the node.
    n->value = value;
    return n;
}

Node* MakeConstNode(TypeRecord* type, void* value) { return MakeConstNodeZ(type, value, &ExprAllocator); }

namespace {

// Puts a value too large for the node's slot into a cell of its own in the expression arena. The
// count may be smaller than the size, and with a count of 0 the bytes may be null.
void* NewCell(std::int32_t size, const void* bytes, std::int32_t count) {
    void* cell = ExprAllocAlignedZ(size);
    if (count) std::memcpy(cell, bytes, static_cast<std::size_t>(count));
    return cell;
}

Node* SlotConst(TypeRecord* type, std::int32_t value, std::uint8_t flags) {
    Node* n = MakeConstNode(type, nullptr);
    // ivalue shares its storage with value, so the number itself sits in the slot and no cell is
    // made. It is sign-extended to pointer width: -1 sets every bit of the slot.
    n->ivalue = value;
    n->valueFlags = flags;
    return n;
}

}  // namespace

Node* MakeConst(TypeRecord* type, std::int32_t value) {
    // An Int64 constant keeps its value behind a pointer, so the 32-bit value is widened with its
    // sign and stored in an 8-byte cell. Putting the number in the slot would make readers follow
    // it as an address. A null type takes the slot path.
    if (type && type->form == kFormInt64) {
        std::int64_t wide = value;
        return MakeConstNode(type, NewCell(8, &wide, 8));
    }
    return SlotConst(type, value, kValConstant);
}

Node* StdConst(int standardTypeIndex, std::int32_t value) { return MakeConst(StdType(standardTypeIndex), value); }

// Unlike MakeConst, this also sets kValYields. The value is stored as passed, without being
// reduced to 0 or 1.
Node* MakeBoolConst(std::int32_t value) { return SlotConst(StdType(kStdBoolean), value, kValConstant | kValYields); }

// The value goes into the slot whatever the type's form is, with no Int64 case as in MakeConst;
// MakeLongConst is the maker that builds a cell.
Node* MakeIntConst(TypeRecord* type, std::int32_t value) { return SlotConst(type, value, kValConstant | kValYields); }

Node* MakeLongConst(TypeRecord* type, std::int64_t value) {
    // The cell receives a copy of the parameter's 8 bytes, so nothing points into this call's
    // stack frame afterwards.
    Node* n = MakeConstNode(type, NewCell(8, &value, 8));
    n->valueFlags = kValConstant | kValYields;
    return n;
}

Node* MakeFloatConst(TypeRecord* type, const std::uint8_t* extended10) {
    // Ten bytes are read from the caller's buffer, so it must hold at least that many. They fill
    // the front of a 16-byte cell.
    Node* n = MakeConstNode(type, NewCell(16, extended10, 10));
    n->valueFlags = kValConstant | kValYields;
    return n;
}

Node* MakeEmptySet(TypeRecord* type) {
    // The 32 bytes of a set and three more, so that a 4-byte read at the last byte stays inside.
    Node* n = MakeConstNode(type, NewCell(35, nullptr, 0));
    n->valueFlags = kValConstant | kValYields;
    return n;
}

Node* CloneConstNode(const Node* node, const AllocatorTable* allocator) {
    void* value = nullptr;
    // The value is cloned according to the type, so a constant with a separate cell can outlive
    // the source when the allocator differs. The new node starts with kValConstant alone, whatever
    // flags the source carried.
    CloneConstValue(&value, node->value, node->type, allocator);
    return MakeConstNodeZ(node->type, value, allocator);
}

// ---- operators ----------------------------------------------------------------------------

Node* MakeOp(std::uint8_t kind, TypeRecord* type, Node* op1, Node* op2) {
    // Builds any node with up to two operands, taking its size from the kind table. Operands are
    // linked, not copied, so the caller must not expect later changes to them to stay out of this
    // tree.
    const NodeInfo& info = gNodeInfo[kind];
    bool statement = (info.flags & kKindStatement) != 0;
    // This is a lower bound that guarantees op1 and op2 exist. The table can raise it: kind 183 is
    // a statement, but gets kNodeForSize so that its tail fits.
    std::int32_t size = statement ? kNodeStmtSize : kNodeOpSize;
    if (info.size > size) size = info.size;  // the larger variants keep their own tails
    Node* n = static_cast<Node*>(ExprAllocAlignedZ(size));
    n->kind = kind;
    n->valueFlags = kValYields;
    n->type = type;
    n->op1 = op1;
    n->op2 = op2;
    // Only statement records reach as far as the line field, so operators must skip this write. A
    // statement with a real type, such as a call that returns a value, gets 0; one with a null or
    // untyped type gets the scanner's current line.
    if (statement) n->line = (!type || type->form == kFormUntyped) ? NodeScannerLine() : 0;
    return n;
}

Node* MakeOvfOp(std::uint8_t kind, TypeRecord* type, Node* op1, Node* op2) {
    Node* n = MakeOp(kind, type, op1, op2);
    // The state of the Q switch is frozen into the node when it is built, so a later change of the
    // switch does not affect it. HasSideEffectNode reads this flag, since a checked operation can
    // fail.
    n->nodeFlags = compOptions.switches['Q' - 'A'] ? kNodeOverflowCheck : 0;
    return n;
}

TypeRecord* NodeTypeOf(Node* n) {
    if (!n) return nullptr;
    // A symbol keeps its type at a different place from a node, so the leaf test has to come
    // before the field is read.
    return IsSymbolLeaf(n) ? NodeSym(n)->type : n->type;
}

Node* MakeArgNode(Node* argument, Node* rest) {
    Node* n = MakeOp(kNodeArg, NodeTypeOf(argument), argument, rest);
    // A list cell is not a value itself, so the kValYields that MakeOp set is taken away. The type
    // is that of the argument, or null when there is none.
    n->valueFlags = 0;
    return n;
}

Node* MakeArgList1(Node* a) { return MakeArgNode(a, nullptr); }
Node* MakeArgList2(Node* a, Node* b) { return MakeArgNode(a, MakeArgList1(b)); }
// Lists lean to the right through op2 and end in null: a, b, c becomes (a, (b, (c, null))). The
// walker and the copier loop along op2, so a long list does not deepen their recursion.
Node* MakeArgList3(Node* a, Node* b, Node* c) { return MakeArgNode(a, MakeArgList2(b, c)); }
Node* MakeArgList4(Node* a, Node* b, Node* c, Node* d) { return MakeArgNode(a, MakeArgList3(b, c, d)); }

Node* NewSeqNode(Node* statement, Node* expression) {
    TypeRecord* type = NodeTypeOf(expression);
    Node* n = static_cast<Node*>(ExprAllocAlignedZ(kNodeStmtSize));
    n->kind = kNodeSeq;
    // The sequence can be assigned to if its expression node can, but kValYields is dropped: flags
    // 0x03 become 0x02. A symbol has no value flags at this byte, so it gives 0. The expression
    // must not be null, because its kind is read here.
    n->valueFlags = IsSymbolLeaf(expression) ? 0 : static_cast<std::uint8_t>(expression->valueFlags & kValAssignable);
    n->nodeFlags = kNodeSequence;
    n->type = type;
    n->line = (!type || type->form == kFormUntyped) ? NodeScannerLine() : 0;
    n->op1 = statement;
    n->op2 = expression;
    return n;
}

// ---- generic references -------------------------------------------------------------------

namespace {

bool IsInstanceOf(const TypeRecord* t, std::uint8_t form) {
    // True for an instantiation of a generic whose own form matches. A plain type of that form
    // gives false, so callers test for it separately.
    return t && t->form == kFormInstantiated && t->gen.genericType && t->gen.genericType->form == form;
}

bool IsMethodRef(TypeRecord* t) {
    if (!t || !expressionServices.isMethodRefInterface) return false;
    // The service is asked about the generic interface itself, not about one instantiation of it.
    if (t->form == kFormInstantiated && t->gen.genericType) t = t->gen.genericType;
    return t->form == kFormInterface && expressionServices.isMethodRefInterface(t);
}

}  // namespace

// Builds a member access whose final type may still be open, and decides from the owner whether
// the member yields a value and can be assigned.
Node* MakeGenericMember(TypeRecord* type, Node* object, Node* member) {
    Node* n = MakeOp(kNodeGenericMember, type, object, member);
    TypeRecord* ot = NodeTypeOf(object);
    // A symbol's record has no value flags to read, so a symbol is taken as a readable and
    // assignable object.
    std::uint8_t objectFlags = IsSymbolLeaf(object) ? kValYields | kValAssignable : object->valueFlags;
    std::uint8_t flags;
    if (ot && ot->form == kFormTypeParam) {
        // A type parameter decides by its constraints: a reference-type one makes the member of
        // a copy of a reference, which can always be written through.
        std::uint32_t c = expressionServices.constraintFlags ? expressionServices.constraintFlags(ot) : 0;
        bool reference =
            expressionServices.hasAnyReferenceConstraint && expressionServices.hasAnyReferenceConstraint(ot);
        // Bit 0x04 is enough by itself, while bit 0x08 blocks the reference test. With c = 0x08
        // and object flags 0x01 the result is 0x01; with c = 0x04 it is 0x03. Without the services
        // c is 0 and reference is false, so the object's own flags decide.
        flags = ((c & 0x04) || (!(c & 0x08) && reference)) ? kValYields | kValAssignable : objectFlags & 0x07;
    } else if (!ot || (ot->form != kFormRecord && !IsInstanceOf(ot, kFormRecord))) {
        // Outside records, and when the owner's type is unknown, the member is assignable even if
        // the object expression is not.
        flags = kValYields | kValAssignable;
    } else {
        // A record's member lies inside the record, so it is only as assignable as the record
        // expression itself.
        flags = objectFlags & 0x07;
    }
    // A member of procedural or method-reference type loses kValYields but keeps the other flags,
    // so 0x03 becomes 0x02.
    if (type && (type->form == kFormProcedure || IsInstanceOf(type, kFormProcedure) || IsMethodRef(type)))
        flags &= static_cast<std::uint8_t>(~kValYields);
    n->valueFlags = flags;
    return n;
}

Node* MakeGenericCast(TypeRecord* type, Node* expression) {
    return MakeOp(kNodeGenericCast, type, expression, nullptr);
}

Node* MakeGenericTypeRef(Node* expression) {
    return MakeOp(kNodeGenericTypeRef, NodeTypeOf(expression), expression, nullptr);
}

namespace {

// Rewrites a type declared in a generic with the arguments of an instance: first the replacement
// list is filled from the instance, then it is applied. If either service is absent, the type
// comes back unchanged.
TypeRecord* ReplacedType(TypeRecord* instance, TypeRecord* type) {
    if (!lookupServices.enterGenInstToTypeReplaceList || !lookupServices.applyTypeReplace) return type;
    TypeReplaceList* list = nullptr;
    lookupServices.enterGenInstToTypeReplaceList(&list, instance);
    return lookupServices.applyTypeReplace(&list, type);
}

}  // namespace

Node* MakeGenericMethodRef(Node* instanceExpression, Symbol* method) {
    // The method's type is expressed in its generic's parameters, so it is translated through the
    // instance before the node carries it.
    TypeRecord* type = ReplacedType(NodeTypeOf(instanceExpression), method->type);
    return MakeOp(kNodeGenericMethodRef, type, instanceExpression, SymNode(method));
}

Node* MakeGenericProcRef(Node* expression, Symbol* routine) {
    TypeRecord* et = NodeTypeOf(expression);
    // Replacement needs an instantiated type to take arguments from; for any other type, or none,
    // the routine's declared type is used.
    TypeRecord* type = et && et->form == kFormInstantiated ? ReplacedType(et, routine->type) : routine->type;
    return MakeOp(kNodeGenericProcRef, type, expression, SymNode(routine));
}

// Gives a bare type the form of an expression, for makers that ask an operand for its type.
Node* MakeNullTypeExpr(TypeRecord* type) {
    Node* n = EmptyStatement();
    n->type = type;
    return n;
}

Node* MakeGenericMethodRefFromOvlProc(Node* overloadNode) {
    Symbol* method = NodeSym(overloadNode->op2);
    TypeRecord* instance = nullptr;
    // The first service is preferred because it also sees the overload node's op1; the fallback
    // has just the method's type to go by. From here on the instance type replaces op1, which is
    // not linked into the new node.
    if (expressionServices.declaringTypeInstance)
        instance = expressionServices.declaringTypeInstance(method, overloadNode->op1);
    else if (symtabServices.declaringType)
        instance = symtabServices.declaringType(method->type);
    return MakeGenericMethodRef(MakeNullTypeExpr(instance), method);
}

Node* MakeGenericIdentNode(std::intptr_t value, const char* name) {
    Node* n = MakeOp(kNodeGenericIdent, VoidType(), nullptr, nullptr);
    // This fills the op1 slot through the union, so it must follow MakeOp, which sets op1 to null.
    n->ivalue = value;
    std::int32_t length = static_cast<std::int32_t>(std::strlen(name)) + 1;
    // op2 holds text here, not a node. The length counts the terminator, so "T" takes 2 bytes.
    // Layout 35 makes the walker stop at this node and the copier duplicate the text.
    n->op2 = static_cast<Node*>(ExprDupMem(name, length));
    return n;
}

// Built without MakeOp: kValYields is not set, and the line is taken from the scanner
// unconditionally.
Node* MakeGenericAsgNode(Node* target, Node* value) {
    Node* n = static_cast<Node*>(ExprAllocAlignedZ(kNodeStmtSize));
    n->kind = kNodeGenericAssign;
    n->type = VoidType();
    n->line = NodeScannerLine();
    n->op1 = target;
    n->op2 = value;
    return n;
}

TypeList* ExprNewTypeList(TypeRecord* type) {
    // Makes one cell with its type set; linking it into a list is left to the caller.
    TypeList* cell = static_cast<TypeList*>(ExprAllocAlignedZ(static_cast<std::int32_t>(sizeof(TypeList))));
    cell->type = type;
    return cell;
}
