// Dynamic arrays built from element lists and the default construction of a type parameter.

#include "dynamic_array_building.h"

#include <vector>

#include "assignment_compatibility.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "expression_hooks.h"
#include "expression_parser.h"
#include "expression_state.h"
#include "index_expressions.h"
#include "message_ids.h"
#include "name_hash.h"
#include "scanner.h"
#include "statement_parser.h"
#include "symbol.h"
#include "system_imports.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_records.h"

// Turns a parenthesised element list into nodes that build a dynamic array in a temporary. The
// parser collects one store per element, and only when the list has ended is the count known, so
// the clearing and sizing are then put in front of the stores and the temporary itself behind them
// as the value. The last function is separate: it builds the call that default-constructs a type
// parameter.
DynArrayBuildingServices dynArrayBuildingServices{};

namespace {

constexpr std::int32_t kMsgDynArrayTypeNeeded = ErrId(495);  // E2413
constexpr std::uint8_t kNodeDabStdCall = 172;
constexpr int kEDabNotStaticArray = 1331;

Node* DabMarked(Node* statement) {
    if (!IsSymbolLeaf(statement)) statement->nodeFlags |= kNodeImplicit;
    return statement;
}

Node* DabSetLength(Node* variable, Node* length) {
    if (dynArrayBuildingServices.setDynArrayLength) return dynArrayBuildingServices.setDynArrayLength(variable, length);
    // Without the service the node has void type and a null operand where a routine could stand,
    // with variable and length as its arguments.
    return MakeOp(kNodeDabStdCall, VoidType(), nullptr, MakeArgList2(variable, length));
}

TypeRecord* DabElementType(TypeRecord* dynArray) {
    TypeRecord* array = dynArray->dyn.arrayType;
    if (!array || array->form != kFormArray) InternalError("E", kEDabNotStaticArray);
    return HookInstantiate(array->arr.elementType);
}

}  // namespace

Node* ArrayStoreExpr(Node* array, Node* value, std::int32_t index) {
    Node* element = ApplyIndex(array, MakeIntConst(StdType(kStdInteger), index));
    return DabMarked(MakeAssign(element, value));
}

Node* BuildDynArrayNew(Node* variable, TypeRecord* type, std::int32_t length) {
    Node* clear = DabMarked(MakeAssign(variable, MakeNull(type)));
    // An empty dynamic array is the nil value, so a zero or negative length needs no sizing.
    if (length <= 0) return clear;
    Node* setLength = DabMarked(DabSetLength(variable, MakeIntConst(StdType(kStdInteger), length)));
    return NewSeqNode(clear, setLength);
}

Node* DynArrayValueOfStores(Symbol* temporary, TypeRecord* type, Node* const* stores, std::int32_t count) {
    Node* value = SymNode(temporary);
    // Wrapping from the last store back to the first keeps index order: for two stores s0 and s1
    // the result nests as (build, (s0, (s1, temporary))).
    for (std::int32_t i = count; i-- > 0;) value = NewSeqNode(stores[i], value);
    return NewSeqNode(BuildDynArrayNew(SymNode(temporary), type, count), value);
}

Node* ParseDynamicArrayInitializer(TypeRecord* type) {
    TypeRecord* t = HookInstantiate(type);
    if (!t || t->form != kFormDynArray) {
        Error(kMsgDynArrayTypeNeeded);
        return ErrorNode();
    }
    if (token.code != tLParen) {
        Expected(tLParen);
        return ErrorNode();
    }
    Scan();
    TypeRecord* element = DabElementType(t);
    Symbol* temporary = nullptr;
    std::vector<Node*> stores;
    if (token.code != tRParen) {
        for (;;) {
            if (token.code == tEndOfFile) {
                Expected(tRParen);
                break;
            }
            // Made at the first element only, so an empty list creates no temporary, and a
            // non-empty stores list implies that one exists.
            if (!temporary) temporary = MakeTempVar(type, 0);
            Node* value = AssCompat(element, Expr(ctxExpr));
            // The size before the push is the element's index: 0 for the first, 1 for the second.
            stores.push_back(ArrayStoreExpr(SymNode(temporary), value, static_cast<std::int32_t>(stores.size())));
            if (token.code == tComma) {
                Scan();
                continue;
            }
            // Anything else is skipped; the list goes on at a ",".
            if (token.code != tRParen && SkipTo(cComma | cRParen, 0) && token.code == tComma) {
                Scan();
                continue;
            }
            break;
        }
    }
    if (token.code == tRParen)
        Scan();
    else
        Expected(tRParen);
    if (stores.empty()) return MakeNull(type);
    return DynArrayValueOfStores(temporary, type, stores.data(), static_cast<std::int32_t>(stores.size()));
}

Node* ParseGenericParamDefaultConstructor(TypeRecord* typeParam) {
    // The parentheses are optional, but once opened nothing may stand between them.
    if (token.code == tLParen) {
        Scan();
        if (token.code == tRParen)
            Scan();
        else
            Expected(tRParen);
    }
    Symbol* newRoutine = ImportFromSystem(HashName("New"), "New");
    // A type parameter without a symbol is passed as a type expression made from its record.
    Node* argument = typeParam->typeSym ? SymNode(typeParam->typeSym) : MakeNullTypeExpr(typeParam);
    return MakeOp(kNodeDabStdCall, typeParam, SymNode(newRoutine), MakeArgList1(argument));
}
