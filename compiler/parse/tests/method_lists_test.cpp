// Member lists: methods of records read from source, and of classes and object types built in
// code, with their routine types, bindings, slots, directives, override rules and messages.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "attributes.h"
#include "diagnostics.h"
#include "members.h"
#include "method_lists.h"
#include "name_hash.h"
#include "record_fixture.h"
#include "routine_flags.h"
#include "scanner.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class MethodListTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        methodListServices = {};
        InstallMethodLists();
    }
    void TearDown() override {
        methodListServices = {};
        RecordTest::TearDown();
    }
    void Restart() {
        TearDown();
        SetUp();
        host.messages.clear();
    }
    std::vector<std::string> SectionErrors(const std::string& text) {
        Restart();
        Section(text);
        return Errors();
    }
    // Reads members from text into a type built in code; the token after them must be "end".
    void Members(TypeRecord* type, const std::string& text, std::uint8_t visibility = kVisPublic) {
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      MethodList(type, visibility);
                      EXPECT_EQ(::token.code, tEnd) << text;
                  }),
                  0)
            << text;
    }
    // A fresh class with the given ancestor.
    TypeRecord* NewClass(const char* name, TypeRecord* ancestor = nullptr) {
        TypeRecord* t = Class(name, ancestor);
        if (ancestor) {
            t->st.virtualCount = ancestor->st.virtualCount;
            t->st.cls.nextDynamic = ancestor->st.cls.nextDynamic;
        }
        return t;
    }
    // A method of a type built in code, with an empty parameter list and the given binding.
    Symbol* Method(TypeRecord* type, const char* name, std::uint8_t binding, std::uint8_t visibility = kVisPublic) {
        Symbol* m = Member(type, kSymMethod, name, visibility);
        m->flags = binding;
        m->slot = binding == 0x40 ? type->st.virtualCount++ : -15;
        m->type->proc.routineFlags = kProcFlagMethod;
        SetContainerType(m, type);
        return m;
    }
    std::uint32_t RoutineFlags(Symbol* m) { return m && m->type ? m->type->proc.routineFlags : 0; }
};

TEST_F(MethodListTest, RecordMethodsGetTheirRoutineTypesAndSelf) {
    Section(
        "R = record A: Integer; procedure P(X: Integer); function F: Byte; "
        "class function C: Integer; static; constructor Create(X: Integer); end;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* r = TypeOf("R");
    Symbol* p = MemberOf(r, "P");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, kSymMethod);
    EXPECT_EQ(p->flags, 0);
    EXPECT_EQ(p->slot, -15);
    EXPECT_EQ(p->type->outerType, r);
    EXPECT_EQ(p->type->proc.paramCount, 1);
    EXPECT_EQ(RoutineFlags(p) & (kProcFlagMethod | kProcFlagHasSelf), kProcFlagMethod | kProcFlagHasSelf);
    // Self of a record method is a var parameter of the record.
    ASSERT_NE(p->type->proc.params, nullptr);
    EXPECT_STREQ(p->type->proc.params->name, "Self");
    EXPECT_EQ(p->type->proc.params->kind, kSymVarParam);
    EXPECT_EQ(RoutineFlags(MemberOf(r, "F")) & kProcFlagFunction, kProcFlagFunction);
    // A static class method has no Self and is a class member.
    Symbol* c = MemberOf(r, "C");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(RoutineFlags(c) & (kProcFlagClassMethod | kProcFlagHasSelf), kProcFlagClassMethod);
    EXPECT_EQ(c->memberFlags, kVisPublic | kMemberClass);
    // A record constructor has no hidden flag parameter.
    Symbol* ctor = MemberOf(r, "Create");
    ASSERT_NE(ctor, nullptr);
    EXPECT_EQ(ctor->kind, kSymConstructor);
    EXPECT_EQ(ctor->type->proc.paramCount, 1);
    EXPECT_STREQ(ctor->type->proc.params->next->name, "X");
    // Each method has a forward implementation symbol.
    Symbol* impl = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(p->value));
    ASSERT_NE(impl, nullptr);
    EXPECT_STREQ(impl->name, "R.P");
    EXPECT_EQ(impl->kind, kSymForwardProc);
}

}  // namespace
