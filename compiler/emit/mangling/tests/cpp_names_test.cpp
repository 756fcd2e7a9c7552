// C++ names of symbols, types and units: the keyword table and its once-per-process choice of
// sets, identifier mapping, global and qualified names, type names in each style, unit names and
// the normalisation of generic instances.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cpp_keywords.h"
#include "cpp_names.h"
#include "cpp_unit_names.h"
#include "instance_normalisation.h"
#include "lookup_services.h"
#include "mangling_errors.h"
#include "mangling_fixture.h"
#include "members.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "string_buffers.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_aliases.h"

namespace {

// -JP, the C++ object files option.
constexpr std::uint8_t kCppObjectOutput = 0x0A;

std::string Text(const std::function<void(StrBuf*)>& append) {
    StrBuf sb;
    StrBufInit(&sb, &MemAllocator);
    append(&sb);
    std::string s(sb.data, static_cast<std::size_t>(StrBufLength(&sb)));
    StrBufFree(&sb);
    return s;
}

std::string CppName(const char* name) {
    return Text([&](StrBuf* sb) { AppendCppName(sb, name); });
}

// Runs check in a process of its own, in which the keyword table is built first under the C++
// output options given; what check returns is the failure, reported on the child's stderr.
void InFreshProcess(std::uint8_t objOutput, const std::function<std::string()>& check) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            compOptions.objOutput = objOutput;
            std::string failure = check();
            if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
            std::fflush(stderr);
            std::_Exit(failure.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

std::string Expect(const std::string& what, const std::string& got, const std::string& expected) {
    return got == expected ? "" : what + ": '" + got + "', expected '" + expected + "'; ";
}

// Without a C++ output option at the first use the C99 keywords join, and the choice stays when
// the option is set later; with one, the C++ keywords join instead.
TEST(CppKeywordSetsTest, TheOptionsInForceAtTheFirstUseChooseTheSetsOnceForTheProcess) {
    InFreshProcess(0, [] {
        std::string failures = Expect("restrict", CppName("restrict"), "Restrict");
        failures += Expect("delete", CppName("delete"), "delete");
        compOptions.objOutput = kCppObjectOutput;
        failures += Expect("restrict after -JP", CppName("restrict"), "Restrict");
        failures += Expect("class after -JP", CppName("class"), "class");
        return failures;
    });
    InFreshProcess(kCppObjectOutput, [] {
        std::string failures = Expect("restrict", CppName("restrict"), "restrict");
        failures += Expect("delete", CppName("delete"), "Delete");
        failures += Expect("Delete", CppName("Delete"), "Delete");
        failures += Expect("bool", CppName("bool"), "Bool");
        failures += Expect("_Bool", CppName("_Bool"), "_Bool");
        return failures;
    });
    // -JL, C++ package libraries, chooses the same.
    InFreshProcess(0x2C, [] { return Expect("this", CppName("this"), "This"); });
}

class CppNamesTest : public ManglingTest {
protected:
    static std::string TypeName(UnitRecord* unit, TypeRecord* type, int mode) {
        return Text([&](StrBuf* sb) { MakeCppFullQualTypeName(sb, unit, type, mode); });
    }
    static std::string QualNameEx(UnitRecord* unit, Symbol* sym, int mode) {
        return Text([&](StrBuf* sb) { MakeCppQualNameEx(sb, unit, sym, mode); });
    }
    static std::string GlobalName(UnitRecord* unit, Symbol* sym) {
        return Text([&](StrBuf* sb) { AppendCppGlobalName(sb, unit, sym); });
    }
    // A symbol of the unit's zone, as if declared in it.
    static Symbol* UnitSymbol(UnitRecord* unit, std::uint8_t kind, const char* name) {
        Symbol* sym = InUnit(unit, [&] { return NewSymbol(kind, nullptr, name); });
        sym->hash = HashName(name);
        return sym;
    }
    // The type symbol of the unit's instance of a generic type.
    static Symbol* InstanceSymbol(UnitRecord* unit) {
        for (Symbol* bucket : unit->symTab)
            for (Symbol* s = bucket; s; s = s->hashNext)
                if (s->kind == kSymType && IsGenericInstance(s->type)) return s;
        return nullptr;
    }
};

// A name written in a link name changes as a C++ identifier does: under C++ output a routine
// delete is "6Delete" and restrict keeps its name, without it the other way round.
TEST_F(CppNamesTest, RoutinesNamedAfterKeywordsOfTheChosenSetsChangeInLinkNames) {
    UnitRecord* unit = CompileUnit("MyUnit",
                                   "unit MyUnit; interface procedure delete; procedure restrict;\n"
                                   "implementation procedure delete; begin end; procedure restrict; begin end;\n"
                                   "end.\n");
    ASSERT_NE(unit, nullptr);
    InFreshProcess(kCppObjectOutput, [&] {
        return Expect("delete", Mangled(unit, "delete"), "_ZN6Myunit6DeleteEv") +
               Expect("restrict", Mangled(unit, "restrict"), "_ZN6Myunit8restrictEv");
    });
    InFreshProcess(0, [&] {
        return Expect("delete", Mangled(unit, "delete"), "_ZN6Myunit6deleteEv") +
               Expect("restrict", Mangled(unit, "restrict"), "_ZN6Myunit8RestrictEv");
    });
}

TEST_F(CppNamesTest, KeywordsAreMatchedExactlyAndTheirFirstLetterIsFlipped) {
    struct Case {
        const char* name;
        const char* cpp;
    } cases[] = {
        // Sets every process has: K&R, ANSI, GNU, Unix, C++0x, digraphs and the three singles.
        {"int", "Int"},
        {"and", "And"},
        {"__int64", "__Int64"},
        {"__inline__", "__Inline__"},
        {"void", "Void"},
        {"nullptr", "Nullptr"},
        {"not_eq", "Not_eq"},
        {"__finally", "__Finally"},
        {"_fastcall", "_Fastcall"},
        // Case and length count: no keyword.
        {"Int", "Int"},
        {"INT", "INT"},
        {"in", "in"},
        {"ints", "ints"},
        {"", ""},
        // The mapping comes first; only the whole name is looked up.
        {"a.b:c", "a_b_c"},
        {"TList`1", "TList__1"},
        {"$&[]", "____"},
        {"x.int", "x_int"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    };
    for (const Case& c : cases) EXPECT_EQ(CppName(c.name), c.cpp) << c.name;

    char keyword[] = "xor_eq";
    EXPECT_EQ(IsCppKeywordHashLen(HashName(keyword), keyword, 6), 1);
    EXPECT_EQ(IsCppKeywordHashLen(HashName(keyword), keyword, 0), 0);
    EXPECT_EQ(IsCppKeyword("xor", 3), 1) << "a keyword's first bytes";
    // A copy in the zone leaves the text alone; the flip stops at the first ASCII letter.
    char text[] = "_9abc";
    char* copy = MakeCppIdent(heapZone, text, 5);
    EXPECT_STREQ(copy, "_9Abc");
    EXPECT_STREQ(text, "_9abc");
    EXPECT_STREQ(MakeCppIdent(nullptr, text, 2), "_9abc") << "no letter within the length";
}

TEST_F(CppNamesTest, GetCppNameUsesTheCallersBufferUntilTheNameOutgrowsIt) {
    char buffer[256];
    EXPECT_EQ(GetCppName("short.name", buffer), buffer);
    EXPECT_STREQ(buffer, "short_name");
    std::string longName(300, 'q');
    longName[150] = '.';
    const char* grown = GetCppName(longName.c_str(), buffer);
    EXPECT_NE(grown, buffer);
    std::string expected = longName;
    expected[150] = '_';
    EXPECT_EQ(grown, expected);
}

TEST_F(CppNamesTest, GlobalNamesQualifyNamesThatDoNotBeginWithALetter) {
    UnitRecord* unit = CompileUnit("Names", "unit Names; interface implementation end.");
    ASSERT_NE(unit, nullptr);
    Symbol* bound = UnitSymbol(unit, kSymValParam, ".");
    Symbol* otherDot = UnitSymbol(unit, kSymVar, ".");
    Symbol* helper = UnitSymbol(unit, kSymProc, "@Helper");
    Symbol* plain = UnitSymbol(unit, kSymVar, "int");
    EXPECT_EQ(GlobalName(unit, bound), "_Size");
    EXPECT_EQ(GlobalName(unit, otherDot), "Names__");
    EXPECT_EQ(GlobalName(systemUnit, helper), "_Helper") << "a run-time routine named for System";
    EXPECT_EQ(GlobalName(unit, helper), "Names_@Helper");
    EXPECT_EQ(GlobalName(unit, plain), "Int");
    // A name outside every unit has no namespace to take.
    Symbol* stray = SymHeapAlloc(kSymFixedSize + 8);
    stray->kind = kSymVar;
    std::strcpy(stray->name, "$stray");
    EXPECT_NE(Protected([&] { GlobalName(unit, stray); }), 0);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), "F2084 Internal Error: MA" + std::to_string(kMaGlobalSymbolWithoutUnit));
}

TEST_F(CppNamesTest, TypeNamesInEachStyle) {
    UnitRecord* unit = CompileUnit("Names",
                                   "unit Names; interface\n"
                                   "type TOuter = class type TInner = class end; end;\n"
                                   "  TList<T> = class type TNode = class end; end;\n"
                                   "var L: TList<Integer>; N: TOuter.TInner; I: Integer;\n"
                                   "implementation end.\n");
    ASSERT_NE(unit, nullptr);
    TypeRecord* list = Own(unit, "L")->type;
    TypeRecord* inner = Own(unit, "N")->type;
    TypeRecord* integer = Own(unit, "I")->type;
    TypeRecord* generic = Own(unit, "TList`1")->type;
    TypeRecord* node = FindMemberTypeSymByName(generic, "TNode")->type;
    TypeRecord* param = generic->gen.typeParams->type;
    struct Case {
        const char* what;
        TypeRecord* type;
        const char* names[4];  // modes 0 to 3
    } cases[] = {
        {"instance",
         list,
         {"TList<Integer>", "TList<Integer>", "TList_1_14_System_Integer", "TList_1_14_System_Integer"}},
        {"nested", inner, {"TInner", "TOuter.TInner", "Names_TOuter_TInner", "TOuter.TInner"}},
        {"nested in a generic", node, {"TNode", "TList__1.TNode", "Names_TList__1_TNode", "TList__1_TNode"}},
        {"System's", integer, {"Integer", "Integer", "System_Integer", "Integer"}},
        {"type parameter", param, {"T", "T", "T", "T"}},
        {"error", errorType, {"ERROR_TYPE", "ERROR_TYPE", "ERROR_TYPE", "ERROR_TYPE"}},
    };
    for (const Case& c : cases)
        for (int mode = 0; mode < 4; ++mode)
            EXPECT_EQ(TypeName(unit, c.type, mode), c.names[mode]) << c.what << " in mode " << mode;
    EXPECT_EQ(TypeName(unit, integer, 4), "") << "no style above 3 names a global type";

    // Qualified names: a member by its own name, an instance's type symbol by its type name.
    Symbol* instance = InstanceSymbol(unit);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(QualNameEx(unit, instance, 2), "TList_1_14_System_Integer");
    EXPECT_EQ(QualNameEx(unit, inner->typeSym, 1), "TInner");
    EXPECT_EQ(QualNameEx(unit, Own(unit, "L"), 1), "L");
    // QualName keeps at most 255 bytes.
    std::string longName(300, 'z');
    EXPECT_EQ(QualName(unit, UnitSymbol(unit, kSymVar, longName.c_str())), longName.substr(0, 255));
}

TEST_F(CppNamesTest, UnitNamesAsNamespacesHeadersAndGuards) {
    struct Case {
        const char* name;
        bool package;
        const char* ns;      // NamespaceOf
        const char* dotted;  // NamespaceOfEx, bit 0
        const char* header;  // HeaderOf
        const char* guard;   // HeaderSentinelNameOf
        const char* scoped;  // NamespaceWithDelim, "::"
    } cases[] = {
        {"3D.Engine", false, "_3D_Engine", "_3D.Engine", "3D.Engine", "_3D_Engine", "_3D::Engine"},
        {"System.SysUtils", false, "System_Sysutils", "System.Sysutils", "System.SysUtils", "System_Sysutils",
         "System::Sysutils"},
        {"Fenn.Controls", false, "Fenn_Controls", "Fenn.Controls", "Fenn.Controls", "Fenn_Controls", "Fenn::Controls"},
        {"my-unit.x", false, "My_unit_X", "My_unit.X", "my-unit.x", "My_unit_X", "My_unit::X"},
        {".Pkg", true, "Pkg", "Pkg", "Pkg", "Pkg", "Pkg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitRecord* unit = NewUnit(c.name);
        if (c.package) unit->flags |= kUnitPackage;
        EXPECT_STREQ(NamespaceOf(unit), c.ns);
        EXPECT_STREQ(NamespaceOfEx(unit, 1), c.dotted);
        EXPECT_STREQ(NamespaceOfEx(unit, 0), c.ns);
        EXPECT_STREQ(HeaderOf(unit), c.header);
        EXPECT_STREQ(HeaderSentinelNameOf(unit), c.guard);
        EXPECT_STREQ(NamespaceWithDelim(unit, "::"), c.scoped);
    }
    EXPECT_STREQ(NamespaceOf(nullptr), "");

    // The alias is the unit's name; a longer name is cut at 255 bytes, a leading digit's '_' included.
    ASSERT_EQ(EnterUnitAliases("Old=New.Name"), 1);
    EXPECT_STREQ(NamespaceWithDelim(NewUnit("Old"), "::"), "New::Name");
    ClrUnitAliases();
    std::string digits(255, '7');
    std::string ns = NamespaceOf(NewUnit(digits.c_str()));
    EXPECT_EQ(ns, "_" + digits.substr(0, 254));

    UnitRecord* broken = NewUnit("Pkg");
    broken->flags |= kUnitPackage;
    EXPECT_NE(Protected([&] { NamespaceOf(broken); }), 0);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), "F2084 Internal Error: MA" + std::to_string(kMaPackageNameWithoutDot));
}

TEST_F(CppNamesTest, NamespaceComponentsAreVisitedInOrderUntilACallbackAnswers) {
    UnitRecord* unit = NewUnit("a.b.c");
    struct Walk {
        std::vector<std::string> seen;
        std::string stopAt;
    };
    auto visit = [](const char* text, std::int32_t length, void* data) {
        auto* walk = static_cast<Walk*>(data);
        walk->seen.emplace_back(text, static_cast<std::size_t>(length));
        return walk->seen.back() == walk->stopAt ? 5 : 0;
    };
    Walk all;
    EXPECT_EQ(IterateNamespacesOfUnitName(unit, visit, &all), 0);
    EXPECT_EQ(all.seen, (std::vector<std::string>{"A", "B", "C"}));
    Walk stopped{{}, "B"};
    EXPECT_EQ(IterateNamespacesOfUnitName(unit, visit, &stopped), 5);
    EXPECT_EQ(stopped.seen, (std::vector<std::string>{"A", "B"}));
    Walk none;
    EXPECT_EQ(IterateNamespacesOfUnitName(nullptr, visit, &none), 0);
    EXPECT_TRUE(none.seen.empty());
}

using InstanceNormalisationTest = CppNamesTest;

TEST_F(InstanceNormalisationTest, GenericAliasesBecomeTheirStructureAndClassInstancesStay) {
    UnitRecord* unit = CompileUnit("Gen",
                                   "unit Gen; interface\n"
                                   "type TBox<T> = class end; TBig = record A, B, C: Int64; end;\n"
                                   "var B: TBox<Integer>; R: TBig;\n"
                                   "implementation end.\n");
    ASSERT_NE(unit, nullptr);
    TypeRecord* integer = StdType(kStdInteger);
    TypeRecord* generic = nullptr;

    TypeRecord* array = GenericAliasInstance(unit, kFormDynArray, integer, &generic);
    TypeRecord* normal = MANormalizeInstantiatedType(array, unit);
    ASSERT_EQ(normal->form, kFormDynArray);
    EXPECT_NE(normal, generic);
    EXPECT_EQ(normal->dyn.arrayType->arr.elementType, integer);
    EXPECT_EQ(normal->typeSym, nullptr);
    EXPECT_EQ(generic->dyn.arrayType->arr.elementType->form, kFormTypeParam) << "the generic is left alone";

    TypeRecord* pointer = GenericAliasInstance(unit, kFormPointer, integer, &generic);
    normal = MANormalizeInstantiatedType(pointer, unit);
    ASSERT_EQ(normal->form, kFormPointer);
    EXPECT_EQ(normal->ptr.baseType, integer);

    // A const parameter that the argument makes a by-reference one becomes a var parameter.
    TypeRecord* big = Own(unit, "R")->type;
    TypeRecord* routine = GenericAliasInstance(unit, kFormProcedure, big, &generic);
    normal = MANormalizeInstantiatedType(routine, unit);
    ASSERT_EQ(normal->form, kFormProcedure);
    ASSERT_NE(normal->proc.params, nullptr);
    EXPECT_EQ(normal->proc.params->type, big);
    EXPECT_EQ(normal->proc.params->kind, kSymVarParam);
    EXPECT_EQ(normal->proc.resultType, big);
    EXPECT_EQ(generic->proc.params->kind, kSymValParam);

    // Over its own parameter an instance changes nothing: the alias is the generic itself.
    TypeRecord* open = GenericAliasInstance(unit, kFormPointer, nullptr, &generic);
    open->gen.typeArgs->type = generic->gen.typeParams->type;
    EXPECT_EQ(MANormalizeInstantiatedType(open, unit), generic);

    TypeRecord* box = Own(unit, "B")->type;
    ASSERT_TRUE(IsGenericInstance(box));
    EXPECT_EQ(MANormalizeInstantiatedType(box, unit), box);
    EXPECT_EQ(MANormalizeInstantiatedType(integer, unit), integer);
}

}  // namespace
