// Through a whole compile: a method's directives are taken in their fixed order (binding first,
// then calling conventions and the other modifiers); a binding after a calling convention is no
// directive there, and the member list ends at it.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "method_binding_kinds.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace {

class MethodDirectiveOrderTest : public CompileTest {};

Symbol* MemberNamed(TypeRecord* type, const char* name) {
    for (Symbol* m = type ? type->st.members : nullptr; m; m = m->next)
        if (std::strcmp(m->name, name) == 0) return m;
    return nullptr;
}

TEST_F(MethodDirectiveOrderTest, ABindingComesBeforeTheCallingConvention) {
    const struct {
        const char* method;
        std::vector<std::string> messages;
        std::uint8_t binding;
        std::uint8_t callConv;
    } rows[] = {
        {"procedure M; virtual; pascal;", {}, kBindVirtual, kCallPascal},
        {"procedure M; dynamic; cdecl; deprecated;", {}, kBindDynamic, kCallCdecl},
        {"procedure M; overload; virtual; stdcall;", {}, kBindVirtual, kCallStdcall},
        // Out of order: the binding is taken for a field after the methods.
        {"procedure M; pascal; virtual;",
         {"E2169 Field definition not allowed after methods or properties"},
         0,
         kCallPascal},
        {"procedure M; cdecl; dynamic;",
         {"E2169 Field definition not allowed after methods or properties"},
         0,
         kCallCdecl},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.method);
        AddRuntimeUnits();
        Source("System", "unit System; interface type TObject = class end; implementation end.");
        Source("T", std::string("unit T; interface type TC = class ") + row.method +
                        " end; implementation procedure TC.M; begin end; end.");
        UnitRecord* unit = Compile("T");
        std::vector<std::string> messages = Messages();
        if (row.messages.empty()) {
            ASSERT_NE(unit, nullptr) << ::testing::PrintToString(messages);
            EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
        } else {
            ASSERT_GE(messages.size(), row.messages.size()) << ::testing::PrintToString(messages);
            EXPECT_EQ(messages.front(), row.messages.front()) << ::testing::PrintToString(messages);
        }
        Symbol* tc = unit ? Own(unit, "TC") : nullptr;
        if (unit) {
            ASSERT_NE(tc, nullptr);
            Symbol* m = MemberNamed(tc->type, "M");
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->flags & kBindKinds, row.binding);
            EXPECT_EQ(m->type->proc.callConv, row.callConv);
        }
        ReleaseCompiledUnits();
        ClearSources();
        host.messages.clear();
    }
}

}  // namespace
