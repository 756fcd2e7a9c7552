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
#include "message_ids.h"

namespace {

// A null tree and one of the error type count alike as unreadable.
bool IsInitError(const Node* n) { return !n || n->type == errorType; }

// A missing bracket is reported but nothing is skipped, so the caller goes on at the current
// token.
void CloseWith(TokenCode close) {
    if (token.code == close)
        Scan();
    else
        Expected(close);
}

// type: the array type or an instance of a generic one; its element type comes through the
// instance's arguments.
Node* ParseArrayInitExpr(TypeRecord* type) {
    TypeRecord* element = ElementTypeOf(type);
    Scan();  // "("
    Node* first = nullptr;
    // link points at the place where the next argument node belongs, so values are appended in
    // source order without a special case for the first.
    Node** link = &first;
    std::int32_t count = 0;
    for (;;) {
        *link = MakeArgNode(KeptInitialiser(element, ParseTypedInitExpr(element)), nullptr);
        link = &(*link)->op2;
        ++count;
        if (token.code != tComma) break;
        Scan();
    }
    CloseWith(tRParen);
    std::int32_t declared = ArrayElementCount(FormTypeOf(type));
    // A wrong count is reported, yet the tree keeps what was read. The writer copes with both
    // cases: for a declared count of 3, two values are followed by one zero element, and a fourth
    // value is not written.
    if (count != declared) Error(kMsgElementCount, count, declared);
    Node* constructor = MakeOp(kNodeArrayConstructor, type, first, nullptr);
    // The second operand of an array constructor holds the element count as an integer, not a
    // node, so it must not be followed as a pointer.
    constructor->op2 = reinterpret_cast<Node*>(static_cast<std::intptr_t>(count));
    return constructor;
}

// Fields may be left out but not go backwards, since the data is later written in one forward
// pass. end is the offset just past the last field accepted.
Node* ParseRecordInitExpr(TypeRecord* record) {
    Scan();  // "("
    Node* first = nullptr;
    Node** link = &first;
    std::int32_t end = 0;
    while (token.code == tIdent) {
        Symbol* field = ParseTypedRecordField(record);
        if (!field) {
            // With no field there is no type to read by, but the value is still parsed so that the
            // loop can find the ";" after it.
            SectionConstExpr();
        } else {
            auto offset = static_cast<std::int32_t>(field->value);
            TypeRecord* type = ResolvedType(field->type);
            Node* value = KeptInitialiser(type, ParseTypedInitExpr(type));
            // With end at 8, a field at offset 4 is reported and left out of the tree. Its value
            // has already been parsed, and end stays 8 for the fields that follow.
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

// The field a tree names, as the record being written has it: a tree read in generic code names
// the generic record's field, whose offset and type the instance lays out anew.
Symbol* FieldOfInstance(TypeRecord* record, Symbol* field) {
    // The lookup goes by name because the tree's symbol may belong to the generic record; if the
    // instance has no such field, the tree's own symbol serves.
    Symbol* own = FindFieldByName(record, field->hash, field->name);
    return own && own->kind == kSymField ? own : field;
}

Node* GuidConst(TypeRecord* type) {
    auto* bytes = static_cast<std::uint8_t*>(ExprAlloc(16));
    // Cleared first because an improper GUID text is reported without touching the bytes, which
    // then stay zero.
    std::memset(bytes, 0, 16);
    ConstGuidExpr(bytes);
    return MakeConstNode(type, bytes);
}

}  // namespace

// One shared node serves all errors, so callers must not alter it or link it to others.
// KeptInitialiser replaces it before it would enter a tree.
Node* InitialiserErrorNode() {
    static Node errorNode = [] {
        Node n{};
        n.kind = kNodeConst;
        n.valueFlags = kValConstant;
        return n;
    }();
    // Set on each call rather than in the initialiser, which runs once, so the node follows the
    // current errorType.
    errorNode.type = errorType;
    return &errorNode;
}

// Node and value cell come from UnitAlloc rather than the expression allocator. An Int64 value
// gets a cell of its own; for other forms the value is cut to 32 bits and stored in the node.
Node* MakePermanentConst(TypeRecord* type, std::int64_t value) {
    auto* n = static_cast<Node*>(UnitAlloc(kNodeConstSize));
    std::memset(n, 0, kNodeConstSize);
    n->kind = kNodeConst;
    n->valueFlags = 4;
    n->type = type;
    if (type->form == kFormInt64) {
        auto* cell = static_cast<std::int64_t*>(UnitAlloc(8));
        *cell = value;
        n->value = cell;
    } else {
        n->ivalue = static_cast<std::int32_t>(value);
    }
    return n;
}

// Readable trees pass through unchanged. The others become a placeholder of the right shape, so
// the writer still produces the full size of the type.
Node* KeptInitialiser(TypeRecord* type, Node* tree) {
    if (!IsInitError(tree)) return tree;
    // What could not be read is kept as a zero of its type, so the instance's data keeps its room.
    switch (FormTypeOf(type)->form) {
        case kFormArray: {
            Node* empty = MakeOp(kNodeArrayConstructor, type, nullptr, nullptr);
            // An empty list with count 0: the writer's element loop does not run and the whole
            // array is filled with zeros.
            empty->op2 = nullptr;
            return empty;
        }
        case kFormRecord:
        // Without field nodes the writer fills the record from offset 0 to its size.
        case kFormObject: return MakeOp(kNodeRecordInit, type, nullptr, nullptr);
        default: return MakePermanentConst(type, 0);
    }
}

// Parses one value in the form its type calls for. Arrays and records come back here for their
// parts, so nested constants become nested trees. The result may be an error node, which callers
// storing it in a tree pass through KeptInitialiser.
Node* ParseTypedInitExpr(TypeRecord* declared) {
    TypeRecord* type = ResolvedType(declared);
    TypeRecord* shape = FormTypeOf(type);
    switch (shape->form) {
        case kFormArray:
            if (token.code == tLParen) return ParseArrayInitExpr(type);
            // An array without "(" is read as a plain constant, such as a string for a character
            // array; the writer then copies its bytes instead of walking elements.
            return SectionConstExpr();
        case kFormRecord:
        case kFormObject:
            if (token.code == tLParen) return ParseRecordInitExpr(shape);
            // systemTGUID is tested first because it may still be null. With "(" in front, even a
            // GUID is read field by field above.
            if (systemTGUID && shape->typeSym == systemTGUID) return GuidConst(shape);
            Expected(tLParen);
            return InitialiserErrorNode();
        case kFormDynArray:
            if (token.code == tLBracket) {
                Node* list = ParseListLiteral(type);
                // A list that yields no node becomes a nil reference.
                return list ? list : MakePermanentConst(type, 0);
            }
            return AddressValueNode(type, ParseAddressValue(type));
        case kFormPointer:
        case kFormClass:
        case kFormClassRef:
        case kFormInterface: return AddressValueNode(type, ParseAddressValue(type));
        case kFormProcedure: return AddressValueNode(type, ParseProcedureValue(type));
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
        case kFormInt64:
        case kFormReal: return SectionConstExprOfType(type);
        default: return SectionConstExpr();
    }
}

// Writes the tree at the current position, in step with offset, the place of this value inside
// dataSym. Offsets are passed down for references that need relocation: an element of size 4 at
// index 2 of an array at offset 8 is written with offset 16.
void EmitTypedConstantRecursive(TypeRecord* declared, Symbol* dataSym, std::int32_t offset, Node* tree) {
    TypeRecord* type = ResolvedType(declared);
    TypeRecord* shape = FormTypeOf(type);
    // Nothing is written here, not even zeros. The array and record cases below therefore test
    // their parts first and fill the room themselves.
    if (IsInitError(tree)) return;
    // A zero kept for what could not be read (or a nil) holds no value block.
    if (tree->kind == kNodeConst && !tree->value && tree->type && !(typeDesc[tree->type->form] & kTdOrdinal)) {
        FillZeroes(type->size);
        return;
    }
    switch (shape->form) {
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
        case kFormWideString: EmitStringNode(type, tree, dataSym, offset); return;
        case kFormDynArray:
            if (tree->kind == kNodeArrayConstructor) {
                GenFixPtrToListLiteral(type, tree);
                return;
            }
            EmitAddressValue(type, AddressValueOfNode(tree), dataSym, offset);
            return;
        case kFormPointer:
        case kFormClass:
        case kFormClassRef:
        case kFormInterface: EmitAddressValue(type, AddressValueOfNode(tree), dataSym, offset); return;
        case kFormProcedure: EmitProcedureValue(type, AddressValueOfNode(tree), dataSym, offset); return;
        case kFormArray: {
            if (tree->kind != kNodeArrayConstructor) {
                EmitConstBytes(type, tree);
                return;
            }
            TypeRecord* element = ElementTypeOf(type);
            std::int32_t declaredCount = ArrayElementCount(shape);
            std::int32_t index = 0;
            // Stops at whichever ends first, the list or the declared count, so surplus values
            // cannot push later data out of place.
            for (Node* arg = tree->op1; arg && index < declaredCount; arg = arg->op2, ++index) {
                if (IsInitError(arg->op1))
                    FillZeroes(element->size);
                else
                    EmitTypedConstantRecursive(element, dataSym, offset + index * element->size, arg->op1);
            }
            // index is now the number of elements written: 2 of 5 elements of size 4 leave 12
            // bytes of zeros, and a full array leaves none.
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
                // The second operand of a field node is the field symbol, not a node.
                Symbol* field = FieldOfInstance(shape, reinterpret_cast<Symbol*>(init->op2));
                TypeRecord* fieldType = ResolvedType(field->type);
                auto fieldOffset = static_cast<std::int32_t>(field->value);
                // Covers the gap before the field, be it alignment or fields left out. With a
                // 1-byte field at 0, a 4-byte field at 4 and a record size of 12, the fills run
                // from 1 to 4 and, after the loop, from 8 to 12.
                FillRecord(shape, end, fieldOffset);
                if (IsInitError(init->op1))
                    FillZeroes(fieldType->size);
                else
                    EmitTypedConstantRecursive(fieldType, dataSym, offset + fieldOffset, init->op1);
                end = fieldOffset + fieldType->size;
            }
            FillRecord(shape, end, shape->size);
            return;
        }
        default: Error(ErrId(153)); return;  // E2071
    }
}
