// The browser's request filters by kind, type form, visibility and binding, the names and routines
// lists leave out, and the byte-order sort with overloads kept in order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "browser_symbol_filters.h"

namespace {

// A symbol record with room for its name, and its own type record.
struct Made {
    std::vector<std::uint64_t> storage;
    TypeRecord type{};
    Symbol* sym;
    Made(std::uint8_t kind, const char* name, std::uint8_t form = kFormInteger) {
        storage.assign((sizeof(Symbol) + std::strlen(name)) / 8 + 1, 0);
        sym = reinterpret_cast<Symbol*>(storage.data());
        sym->kind = kind;
        std::strcpy(sym->name, name);
        type.form = form;
        sym->type = &type;
    }
};

TEST(BrowserSymbolFilters, KindsAnswerToTheirRequestBits) {
    struct Case {
        std::uint8_t kind;
        std::uint32_t request;
        bool listed;
    };
    const Case cases[] = {
        {kSymVar, 0x400, true},           {kSymVar, 0x8000, false},       {kSymValParam, 0x8000, true},
        {kSymVarParam, 0x400, true},      {kSymResult, 0xFFFF, false},    {kSymThreadVar, 0x400, true},
        {kSymConst, 0x100, true},         {kSymTypedConst, 0x100, true},  {kSymResString, 0x100, true},
        {kSymClassVmt, 0xFFFF, false},    {kSymProc, 0x800, true},        {kSymStdProc, 0x800, true},
        {kSymField, 0x400, true},         {kSymClassVar, 0x800, false},   {kSymMethod, 0x800, true},
        {kSymDestructor, 0x800, true},    {kSymProperty, 0x4000, true},   {kSymProperty, 0x800, false},
        {kSymType, 0x200, true},          {kSymLabel, 0x2000, true},      {kSymUnit, 0xFFFF, false},
        {kSymOverloadSet, 0xFFFF, false}, {kSymNamespace, 0xFFFF, false}, {kSymStringPool, 0xFFFF, false},
    };
    for (const Case& c : cases) {
        Made m(c.kind, "X");
        EXPECT_EQ(PassesRequestFilters(m.sym, c.request), c.listed) << int(c.kind) << " " << std::hex << c.request;
    }
    Made token(27, "X");
    EXPECT_FALSE(PassesRequestFilters(token.sym, 0xFFFFFFFF));
}

TEST(BrowserSymbolFilters, TypesMeetTheFormFilterOthersTheVisibilityAndBindingFilters) {
    struct TypeCase {
        std::uint8_t form;
        std::uint32_t request;
        bool listed;
    };
    const TypeCase types[] = {
        {kFormClass, 0x200, true},  // below 0x1000000: no form filter
        {kFormClass, 0x1000200, true},      {kFormObject, 0x1000200, true},     {kFormClass, 0x2000200, false},
        {kFormInterface, 0x80000200, true}, {kFormInterface, 0x1000200, false}, {kFormRecord, 0x2000200, true},
        {kFormRecord, 0x1000200, false},    {kFormEnum, 0x2000200, true},
    };
    for (const TypeCase& c : types) {
        Made m(kSymType, "T", c.form);
        EXPECT_EQ(PassesRequestFilters(m.sym, c.request), c.listed) << int(c.form) << " " << std::hex << c.request;
    }

    struct MemberCase {
        std::uint8_t kind;
        std::uint8_t visibility;
        std::uint8_t flags;
        std::uint32_t request;
        bool listed;
    };
    const MemberCase members[] = {
        {kSymField, kVisPrivate, 0, 0x1000400, true},
        {kSymField, kVisStrictPrivate, 0, 0x1000400, true},
        {kSymField, kVisPublic, 0, 0x1000400, false},
        {kSymField, kVisStrictProtected, 0, 0x2000400, true},
        {kSymField, kVisPublic, 0, 0x4000400, true},
        {kSymProperty, kVisPublished, 0, 0x8004000, true},
        {kSymProperty, kVisPublished, 0, 0x6004000, false},
        {kSymMethod, kVisPublic, 0x40, 0x20000800, true},   // virtual
        {kSymMethod, kVisPublic, 0xC0, 0x20000800, true},   // message
        {kSymMethod, kVisPublic, 0x00, 0x20000800, false},  // static
        {kSymMethod, kVisPublic, 0x00, 0x40000800, true},
        {kSymMethod, kVisPublic, 0x80, 0x40000800, false},   // dynamic
        {kSymField, kVisPublic, 0xC0, 0x40000400, true},     // flag bits of a field are no binding
        {kSymMethod, kVisPrivate, 0x40, 0x24000800, false},  // virtual, but not public
    };
    for (const MemberCase& c : members) {
        Made m(c.kind, "M");
        m.sym->memberFlags = c.visibility;
        m.sym->flags = c.flags;
        EXPECT_EQ(PassesRequestFilters(m.sym, c.request), c.listed)
            << int(c.kind) << " visibility " << int(c.visibility) << " flags " << int(c.flags) << " " << std::hex
            << c.request;
    }
    // A routine with the method flag binds like a method.
    Made routine(kSymProc, "R", kFormProcedure);
    routine.type.proc.routineFlags = 0x4;
    routine.sym->flags = 0x40;
    EXPECT_TRUE(PassesRequestFilters(routine.sym, 0x20000800));
    routine.type.proc.routineFlags = 0;
    EXPECT_FALSE(PassesRequestFilters(routine.sym, 0x20000800));
}

TEST(BrowserSymbolFilters, NamesAndRoutinesListsLeaveOut) {
    EXPECT_TRUE(ListableName("A", false));
    EXPECT_TRUE(ListableName("_x", false));
    EXPECT_FALSE(ListableName("@x", false));  // code 64
    EXPECT_FALSE(ListableName("1x", false));
    EXPECT_FALSE(ListableName("", false));
    EXPECT_FALSE(ListableName("Sys.Fn", false));
    EXPECT_TRUE(ListableName("Sys.Fn", true));
    EXPECT_TRUE(ListableName("\xC3\xA9t\xC3\xA9", false));  // a UTF-8 lead byte is above 64

    Made routine(kSymProc, "R", kFormProcedure);
    EXPECT_FALSE(IsUnlistedRoutine(routine.sym));
    for (std::uint32_t flag : {0x200u, 0x400u}) {
        routine.type.proc.routineFlags = flag;
        EXPECT_TRUE(IsUnlistedRoutine(routine.sym)) << flag;
    }
    Made method(kSymMethod, "M", kFormProcedure);
    method.type.proc.routineFlags = 0x400;
    EXPECT_FALSE(IsUnlistedRoutine(method.sym));
}

TEST(BrowserSymbolFilters, SortIsByteOrderAndKeepsOverloadsInPlace) {
    // Short and long lists: byte order puts capitals first; three overloads of Run keep their order.
    const std::vector<std::vector<const char*>> lists = {
        {"b", "Run", "a", "B", "Run", "A"},
        {"zeta", "Run", "alpha", "Beta", "Run", "_x", "gamma", "Delta", "run", "Run", "Alpha", "eta", "Z", "a"},
    };
    for (const auto& names : lists) {
        std::vector<std::unique_ptr<Made>> made;
        std::vector<Symbol*> syms;
        for (const char* n : names) {
            made.push_back(std::make_unique<Made>(kSymProc, n));
            syms.push_back(made.back()->sym);
        }
        std::vector<Symbol*> runs;
        for (Symbol* s : syms)
            if (std::strcmp(s->name, "Run") == 0) runs.push_back(s);
        SortSymbolsByName(syms.data(), static_cast<std::int32_t>(syms.size()));
        std::vector<std::string> sorted;
        std::vector<Symbol*> sortedRuns;
        for (Symbol* s : syms) {
            sorted.emplace_back(s->name);
            if (sorted.back() == "Run") sortedRuns.push_back(s);
        }
        std::vector<std::string> expected(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());  // std::string orders by unsigned bytes here
        EXPECT_EQ(sorted, expected);
        EXPECT_EQ(sortedRuns, runs);
    }
    SortSymbolsByName(nullptr, 3);  // nothing to sort, nothing read
}

}  // namespace
