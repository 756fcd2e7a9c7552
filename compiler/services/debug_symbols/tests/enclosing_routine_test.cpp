// The enclosing routine of a nested one, found along the scope chain past symbols that are not
// routines or are nested as deeply.

#include <gtest/gtest.h>

#include "compile_fixture.h"
#include "enclosing_routine.h"
#include "memory.h"
#include "symbol.h"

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

}  // namespace
