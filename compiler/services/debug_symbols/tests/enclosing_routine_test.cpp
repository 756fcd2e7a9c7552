// The enclosing routine of a nested one, found along the scope chain past symbols that are not
// routines or are nested as deeply.

#include <gtest/gtest.h>

#include "compile_fixture.h"
#include "enclosing_routine.h"
#include "memory.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"

namespace {

class EnclosingRoutineTest : public CompileTest {
protected:
    static Symbol* Sym(std::uint8_t kind, std::int8_t level, Symbol* next) {
        auto* s = static_cast<Symbol*>(ExprAllocZ(kSymFixedSize + 2));
        s->kind = kind;
        s->level = level;
        s->next = next;
        return s;
    }
};

TEST_F(EnclosingRoutineTest, TheFirstShallowerRoutineAlongTheChain) {
    Symbol* outerMethod = Sym(kSymMethod, 0, nullptr);
    Symbol* parent = Sym(kSymProc, 1, outerMethod);
    Symbol* variable = Sym(kSymVar, 0, parent);    // not a routine, though shallower
    Symbol* sibling = Sym(kSymProc, 2, variable);  // as deep as the routine
    Symbol* nested = Sym(kSymProc, 2, sibling);
    EXPECT_EQ(FindOuterProc(nested), parent);
    EXPECT_EQ(FindOuterProc(parent), outerMethod);
    EXPECT_EQ(FindOuterProc(outerMethod), nullptr) << "a routine at level 0 has none";
    Symbol* orphan = Sym(kSymProc, 1, Sym(kSymVar, 0, nullptr));
    EXPECT_EQ(FindOuterProc(orphan), nullptr);
}

// A unit read from its file keeps a nested routine in its enclosing routine's own scope, behind
// that routine's parameters and locals, where no shallower routine follows it: the enclosing
// routine is the one of the unit whose scope holds it, at any depth.
TEST_F(EnclosingRoutineTest, ARoutineKeptInItsEnclosingRoutinesScope) {
    auto* unit = static_cast<UnitRecord*>(ExprAllocZ(static_cast<std::int32_t>(sizeof(UnitRecord) + 8)));
    auto* scope = static_cast<Scope*>(ExprAllocZ(sizeof(Scope)));
    unit->unitScope = scope;
    auto routine = [unit](std::int8_t level, Symbol* own, Symbol* next) {
        Symbol* s = Sym(kSymProc, level, next);
        auto* t = static_cast<TypeRecord*>(ExprAllocZ(sizeof(TypeRecord)));
        t->form = kFormProcedure;
        t->proc.params = own;
        t->proc.declUnit = unit;
        s->type = t;
        return s;
    };
    Symbol* innermost = routine(2, Sym(kSymValParam, 3, nullptr), nullptr);
    Symbol* nested = routine(1, Sym(kSymValParam, 2, Sym(kSymVar, 2, innermost)), nullptr);
    Symbol* outer = routine(0, Sym(kSymValParam, 1, Sym(kSymVar, 1, nested)), nullptr);
    Symbol* other = routine(0, Sym(kSymVar, 1, nullptr), outer);
    scope->symList = Sym(kSymVar, 0, other);
    EXPECT_EQ(FindOuterProc(nested), outer);
    EXPECT_EQ(FindOuterProc(innermost), nested);
    Symbol* stray = routine(1, nullptr, nullptr);
    EXPECT_EQ(FindOuterProc(stray), nullptr) << "in no routine's scope";
}

}  // namespace
