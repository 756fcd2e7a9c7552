// The code-browser tests' compiled unit: S over a System of the test's own, with its symbols and
// their members found by name.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "compile_fixture.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

class BrowserUnitTest : public CompileTest {
protected:
    void CompileOverSystem(const char* system, const char* source) {
        CompileTest::SetUp();
        AddRuntimeUnits();
        Source("System", system);
        Source("S", source);
        unit = Compile("S");
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    }
    Symbol* Named(const char* name) const {
        Symbol* s = Own(unit, name);
        EXPECT_NE(s, nullptr) << name;
        return s;
    }
    Symbol* MemberOf(const char* typeName, const char* name) const {
        Symbol* type = Named(typeName);
        for (Symbol* s = type && type->type ? type->type->st.members : nullptr; s; s = s->next)
            if (std::strcmp(s->name, name) == 0) return s;
        ADD_FAILURE() << typeName << "." << name;
        return nullptr;
    }

    UnitRecord* unit = nullptr;
};
