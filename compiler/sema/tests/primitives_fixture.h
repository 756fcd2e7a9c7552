#pragma once
// Trees for the tests of the expression primitives: variables of the declaration fixture's units,
// constants and operator nodes, with the analyser's state started as the compiler starts it.

#include "expression_state.h"
#include "folding_fixture.h"
#include "symbol.h"

class PrimitivesTest : public FoldingTest {
protected:
    void SetUp() override {
        FoldingTest::SetUp();
        InitExpr();
        dbugExprFlag = 0;
    }
    // A unit-level variable (or other symbol kind) of the type, as a tree leaf.
    Node* Var(const char* name, TypeRecord* type, std::uint8_t kind = kSymVar) {
        return SymNode(Declare(kind, name, type));
    }
};
