// Initialiser trees: inside generic code a typed constant's value cannot be written yet, so it
// is kept as a tree (array constructors, record initialisers with one node per field, constant
// nodes for the rest) and written from the tree once per instance, missing parts as zeros.

#include <cstring>

#include "constant_expressions.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "guid_texts.h"
#include "memory.h"
#include "members.h"
#include "routine_flags.h"
#include "scanner.h"
#include "scanner_state.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "typed_constant_values.h"
#include "typed_constants.h"

namespace {

// Builds initialiser trees and later writes data from them, in two recursive passes.
// ParseTypedInitExpr picks a reader by the form of the resolved type, and the array and record
// readers call it again for their parts. They chain the parts through argument nodes, with the
// value in op1 and the next link in op2. EmitTypedConstantRecursive walks the same shapes and
// writes the parts in ascending order, with zeros for gaps. It does not check field offsets itself
// but relies on the order the record reader enforced.
constexpr std::int32_t kMsgFieldOrder = ErrId(165);    // E2083
constexpr std::int32_t kMsgElementCount = ErrId(154);  // E2072

bool IsError(const Node* n) { return !n || n->type == errorType; }

void CloseWith(TokenCode close) {
    if (token.code == close)
        Scan();
    else
        Expected(close);
}

Node* ParseArrayInitExpr(TypeRecord* type) {
    TypeRecord* element = ResolvedType(type->arr.elementType);
    Scan();  // "("
    Node* first = nullptr;
    Node** link = &first;
    std::int32_t count = 0;
    for (;;) {
        *link = MakeArgNode(ParseTypedInitExpr(element), nullptr);
        // link always addresses the op2 of the last argument node, so elements are appended in
        // source order without walking the chain.
        link = &(*link)->op2;
        ++count;
        if (token.code != tComma) break;
        Scan();
    }
    CloseWith(tRParen);
    std::int32_t declared = ArrayElementCount(type);
    // The count is compared only after the whole list is read, so one message covers any mismatch.
    // Three values for a four-element array report 3 against 4, and the tree is still built.
    if (count != declared) Error(kMsgElementCount, count, declared);
    Node* constructor = MakeOp(kNodeArrayConstructor, type, first, nullptr);
    // For this node kind op2 holds the number of values written, cast to a pointer. Code that
    // walks trees must not follow it as a node.
    constructor->op2 = reinterpret_cast<Node*>(static_cast<std::intptr_t>(count));
    return constructor;
}

Node* ParseRecordInitExpr(TypeRecord* record) {
    Scan();  // "("
    Node* first = nullptr;
    Node** link = &first;
    std::int32_t end = 0;
    // An empty pair of parentheses and a semicolon before the closing one are both accepted, since
    // the loop simply ends at a token that is not an identifier.
    while (token.code == tIdent) {
        Symbol* field = ParseTypedRecordField(record);
        if (!field) {
            // The value of an unknown field is still parsed, and dropped, so that reading can go
            // on with the next field.
            ConstExpr();
        } else {
            auto offset = static_cast<std::int32_t>(field->value);
            TypeRecord* type = ResolvedType(field->type);
            Node* value = ParseTypedInitExpr(type);
            // end is the offset just past the last accepted field. With A at 0 and B at 4, both 4
            // bytes long, writing B first makes end 8, so A at 0 is then reported and left out of
            // the tree. Repeated and overlapping fields fail in the same way.
            if (offset < end) {
                Error(kMsgFieldOrder);
            } else {
                // The field symbol rides in the second operand.
                Node* init = MakeOp(kNodeFieldInit, type, value, reinterpret_cast<Node*>(field));
                *link = MakeArgNode(init, nullptr);
                link = &(*link)->op2;
                end = offset + type->size;
            }
        }
        if (token.code != tSemicolon) break;
        Scan();
    }
    CloseWith(tRParen);
    return MakeOp(kNodeRecordInit, record, first, nullptr);
}

Node* GuidConst(TypeRecord* type) {
    auto* bytes = static_cast<std::uint8_t*>(ExprAlloc(16));
    // Zeroed first, so any byte ConstGuidExpr leaves unwritten has a defined value.
    std::memset(bytes, 0, 16);
    ConstGuidExpr(bytes);
    return MakeConstNode(type, bytes);
}

}  // namespace

// Returns one shared node, so callers must not change or link it directly; the readers wrap it in
// nodes of their own. Its type is set again on each call to follow the current errorType, which is
// how IsError recognises it.
Node* InitialiserErrorNode() {
    static Node errorNode = [] {
        Node n{};
        n.kind = kNodeConst;
        n.valueFlags = kValConstant;
        return n;
    }();
    errorNode.type = errorType;
    return &errorNode;
}

Node* MakePermanentConst(TypeRecord* type, std::int64_t value) {
    // Only kNodeConstSize bytes are allocated, so no Node field beyond them may be touched.
    auto* n = static_cast<Node*>(UnitAlloc(kNodeConstSize));
    std::memset(n, 0, kNodeConstSize);
    n->kind = kNodeConst;
    n->valueFlags = 4;
    n->type = type;
    // A 64-bit value lives in a cell of its own, reached through value. Other forms keep just the
    // low 32 bits: 0x100000005 would be stored as 5.
    if (type->form == kFormInt64) {
        auto* cell = static_cast<std::int64_t*>(UnitAlloc(8));
        *cell = value;
        n->value = cell;
    } else {
        n->ivalue = static_cast<std::int32_t>(value);
    }
    return n;
}

Node* ParseTypedInitExpr(TypeRecord* declared) {
    TypeRecord* type = ResolvedType(declared);
    switch (type->form) {
        case kFormArray:
            if (token.code == tLParen) return ParseArrayInitExpr(type);
            return ConstExpr();
        case kFormRecord:
        case kFormObject:
            // The parenthesis is tested before the GUID type, so a GUID record can also be written
            // field by field.
            if (token.code == tLParen) return ParseRecordInitExpr(type);
            if (systemTGUID && type->typeSym == systemTGUID) return GuidConst(type);
            Expected(tLParen);
            return InitialiserErrorNode();
        case kFormDynArray:
            if (token.code == tLBracket) {
                Node* list = ParseListLiteral(type);
                return list ? list : MakeConst(type, 0);
            }
            return ConstExpr();
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
        case kFormInt64:
        case kFormReal: return ConstExprOfType(type);
        default: return ConstExpr();
    }
}

void EmitTypedConstantRecursive(TypeRecord* declared, Symbol* dataSym, std::int32_t offset, Node* tree) {
    TypeRecord* type = ResolvedType(declared);
    // A missing or erroneous tree writes nothing, not even zeros.
    if (IsError(tree)) return;
    switch (type->form) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
        case kFormInt64: EmitOrdinalNode(type, tree); return;
        case kFormReal: EmitRealNode(type, tree, true); return;
        case kFormSet:
        case kFormShortString: EmitConstBytes(type, tree); return;
        case kFormAnsiString:
        case kFormUnicodeString:
        // Of the leaf cases, only strings need dataSym and offset, the place of the value within
        // the constant; the other writers are not given a position.
        case kFormWideString: EmitStringNode(type, tree, dataSym, offset); return;
        case kFormDynArray:
            if (tree->kind == kNodeArrayConstructor) {
                GenFixPtrToListLiteral(type, tree);
                return;
            }
            [[fallthrough]];
        case kFormPointer:
        case kFormClass:
        case kFormClassRef:
        case kFormInterface:
        case kFormProcedure:
            // Pointer-like values must have been reduced to constant nodes by now. An ordinal
            // constant is written as its value and a non-empty string for a pointer as a pooled
            // address; anything else passes a null tree.
            if (tree->kind != kNodeConst) InternalError("D", kDInitialiserNode);
            if (typeDesc[tree->type->form] & kTdOrdinal) {
                GenLongOrPtrConst(type, tree);
            } else if (StringConstLength(tree) > 0 && type->form == kFormPointer) {
                EmitPooledAddress(tree, 0);
            } else {
                GenLongOrPtrConst(type, nullptr);
            }
            // A method pointer is a pair of pointers, so the second one is written as nil.
            if (type->form == kFormProcedure && (type->proc.routineFlags & kProcFlagOfObject)) GenNil();
            return;
        case kFormArray: {
            if (tree->kind != kNodeArrayConstructor) {
                EmitConstBytes(type, tree);
                return;
            }
            TypeRecord* element = ResolvedType(type->arr.elementType);
            std::int32_t declaredCount = ArrayElementCount(type);
            std::int32_t index = 0;
            // Values beyond the declared count are ignored, and missing ones become zeros. Three
            // 4-byte values for four elements go to offsets 0, 4 and 8, then 4 zero bytes follow.
            for (Node* arg = tree->op1; arg && index < declaredCount; arg = arg->op2, ++index) {
                EmitTypedConstantRecursive(element, dataSym, offset + index * element->size, arg->op1);
            }
            FillZeroes((declaredCount - index) * element->size);
            return;
        }
        case kFormRecord:
        case kFormObject: {
            if (tree->kind != kNodeRecordInit) {
                EmitConstBytes(type, tree);
                return;
            }
            std::int32_t end = 0;
            for (Node* arg = tree->op1; arg; arg = arg->op2) {
                Node* init = arg->op1;
                auto* field = reinterpret_cast<Symbol*>(init->op2);
                auto fieldOffset = static_cast<std::int32_t>(field->value);
                // Fills the bytes between fields. With a Byte at 0 and an Integer at 4, end is 1
                // after the first, so bytes 1 to 3 are filled before the Integer is written.
                FillRecord(type, end, fieldOffset);
                EmitTypedConstantRecursive(init->type, dataSym, offset + fieldOffset, init->op1);
                end = fieldOffset + init->type->size;
            }
            FillRecord(type, end, type->size);
            return;
        }
        default: Error(ErrId(153)); return;  // E2071
    }
}
