#pragma once
// Test scaffolding for trees, constants and temporaries: a unit with a routine scope open, and
// stand-ins for what the expression analyser would give the makers (scanner line, loop-group
// flags, error node, casts, assignments and the System string types).

#include <cstdint>

#include "lookup_fixture.h"
#include "tree_nodes.h"

class ExpressionTest : public LookupTest {
protected:
    void SetUp() override;

    // A variable of the routine scope.
    Symbol* Var(const char* name, TypeRecord* type);
    // A constant of the type: 32-bit types in the slot, Int64 in a cell.
    static Node* Const(TypeRecord* type, std::int64_t value);

public:
    UnitRecord* unit = nullptr;
    Node* errorNode = nullptr;
    std::int32_t line = 7;
    std::uint8_t loopFlags = 0;
    int casts = 0;
    static ExpressionTest* current;
};
