// Stand-ins for the expression analyser's services used by the node makers.

#include "expression_fixture.h"

#include "expression_services.h"
#include "name_hash.h"
#include "symbol_table.h"
#include "type_records.h"

// The test now running. The service callbacks capture nothing and reach the fixture through this
// pointer, so SetUp sets it before installing them.
ExpressionTest* ExpressionTest::current = nullptr;

namespace {

// Makes the type on first use and then returns the same record, so nodes of one test share it.
TypeRecord* CachedType(TypeRecord*& slot, TypeRecord* (*make)()) {
    if (!slot) slot = make();
    return slot;
}

TypeRecord* ansiType;
TypeRecord* wideType;
TypeRecord* unicodeType;

}  // namespace

void ExpressionTest::SetUp() {
    LookupTest::SetUp();
    current = this;
    unit = OpenUnit("Main");
    EnterScope();
    // Types cached by an earlier test must not be handed to this one.
    ansiType = wideType = unicodeType = nullptr;
    errorNode = MakeOp(kNodeConst, errorType, nullptr, nullptr);
    expressionServices.errorNode = errorNode;
    expressionServices.scannerLine = [] { return current->line; };
    expressionServices.loopGroupFlags = [] { return current->loopFlags; };
    expressionServices.cast = [](Node* e, TypeRecord* type) {
        ++current->casts;
        // Folds a constant at once and keeps only its low 32 bits; other nodes get a cast node on
        // top.
        if (e->kind == kNodeConst) return MakeLongConst(type, static_cast<std::int32_t>(e->ivalue));
        return MakeOp(174, type, e, nullptr);
    };
    expressionServices.makeAssign = [](Node* target, Node* value) {
        // The target's type, not the value's, chooses the node kind.
        return MakeStatement(NodeTypeOf(target)->form == kFormInt64 ? 69 : kNodeAssignOrd, target, value);
    };
    expressionServices.ansiStringType = [] { return CachedType(ansiType, NewAnsiStringType); };
    expressionServices.wideStringType = [] { return CachedType(wideType, NewWideStringType); };
    expressionServices.unicodeStringType = [] { return CachedType(unicodeType, NewUnicodeStringType); };
}

Symbol* ExpressionTest::Var(const char* name, TypeRecord* type) {
    Symbol* s = SymEnterEx(HashName(name), name, 0);
    s->kind = kSymVar;
    s->type = type;
    return s;
}

Node* ExpressionTest::Const(TypeRecord* type, std::int64_t value) {
    // Int64 keeps all 64 bits; other types are cut to 32.
    if (type->form == kFormInt64) return MakeLongConst(type, value);
    return MakeIntConst(type, static_cast<std::int32_t>(value));
}
