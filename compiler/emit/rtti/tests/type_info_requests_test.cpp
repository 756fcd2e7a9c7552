// When whole compiles write records of run-time type information: which types get one, the
// queue of a type section, code insight, and the class records' predicted sizes.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "class_type_records.h"
#include "managed_types.h"
#include "options.h"
#include "symbol.h"
#include "symbol_table.h"
#include "target_pointer.h"
#include "type_info_fixture.h"
#include "type_info_predicates.h"
#include "type_records.h"
#include "type_replace_lists.h"
#include "unit.h"
#include "unit_symbols.h"
#include "unit_type_info.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

class TypeInfoRequests : public TypeInfoCompileTest {};

// An enumeration whose values run 0, 1, 2 gets a record and the program's package table refers to
// it; one with a gap gets none and is left out of the table.
TEST_F(TypeInfoRequests, OnlyContiguousEnumerationsGetRecordsAndTheProgramTableRefersToThem) {
    Source("U",
           "unit U;\ninterface\ntype TColor = (Red, Green, Blue); TGap = (G0 = 0, G2 = 2, G3 = 3);\n"
           "implementation\nend.\n");
    Source("P", "program P;\nuses U;\nbegin end.\n");
    ASSERT_NE(Compile("P"), nullptr) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(qualified.count("TColor") && qualified.count("TGap"));
    EXPECT_TRUE(qualified["TColor"]);
    EXPECT_FALSE(qualified["TGap"]);
    UnitRecord* u = FindCompiledUnit("U");
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(TypeInfoReader(u).Has("TColor"));
    EXPECT_FALSE(TypeInfoReader(u).Has("TGap"));
    const std::vector<std::string> table = TypeInfoReader(main).Pointers(".");
    EXPECT_THAT(table, Contains("~@TColor"));
    EXPECT_THAT(table, Not(Contains(HasSubstr("TGap"))));
}

// System's standard types get their records while System is compiled; Real48 and files none.
TEST_F(TypeInfoRequests, SystemsStandardTypesGetTheirRecordsWhenSystemIsCompiled) {
    ASSERT_NE(CompileTypes("  TX = Integer;"), nullptr) << ::testing::PrintToString(Messages());
    UnitRecord* system = FindCompiledUnit("System");
    ASSERT_NE(system, nullptr);
    TypeInfoReader reader(system);
    EXPECT_EQ(reader.Decode("Integer"), "1 'Integer' ord=4 min=-2147483648 max=2147483647 attr()");
    for (const char* name : {"Boolean", "Byte", "Int64", "Double", "Char", "Pointer"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(reader.Has(name));
    }
    for (const char* name : {"Real48", "Text"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(reader.Has(name));
    }
}

// Which declarations write a record, each once: a routine's own enumeration none, its dynamic array
// one; a second name of a type none; a generic type none.
TEST_F(TypeInfoRequests, LocalTypesAliasesAndGenericTypes) {
    Source("P",
           "program P;\ntype TColor = (Red, Green); TAlias = TColor; TBox<T> = class F: T; end;\n"
           "procedure L; type TLocalD = array of Integer; begin end;\n"
           "begin end.\n");
    ASSERT_NE(Compile("P"), nullptr) << ::testing::PrintToString(Messages());
    TypeInfoReader reader(main);
    struct Case {
        const char* name;
        int records;
    };
    for (const Case& c : std::vector<Case>{{"TColor", 1}, {"TAlias", 0}, {"TBox`1", 0}, {"TLocalD", 1}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reader.Definitions(c.name), c.records);
    }
    EXPECT_EQ(reader.Decode("TLocalD"),
              "17 'TLocalD' elSize=4 elType=nil varType=3 elType2=@Integer unit='P' "
              "elType3=@Integer attr()");
}

// A static array of strings written in place, a global's or a routine's variable's type, gets a
// record of its own: the code that finalizes and copies the variable's elements names it.
TEST_F(TypeInfoRequests, AManagedArrayWrittenInPlaceGetsItsRecord) {
    Source("P",
           "program P;\nvar Names: array[1..3] of string; Counts: array[1..3] of Integer;\n"
           "procedure L; var W: array[0..1] of string; begin W[0] := Names[1] end;\n"
           "begin L end.\n");
    ASSERT_NE(Compile("P"), nullptr) << ::testing::PrintToString(Messages());
    std::vector<const Symbol*> arrays;
    for (const Symbol* s = main->unitScope->symList; s; s = s->next)
        if (s->kind == kSymType && s->type && s->type->form == kFormArray) arrays.push_back(s);
    TypeInfoReader reader(main);
    int managed = 0;
    for (const Symbol* s : arrays) {
        SCOPED_TRACE(s->name);
        if (!MustDestroy(s->type)) continue;
        ++managed;
        EXPECT_EQ(reader.Definitions(s->name), 1);
        EXPECT_THAT(reader.Decode(s->name), HasSubstr("13 "));
    }
    // The global's (the routine's variable's type is a symbol of the routine's scope).
    EXPECT_EQ(managed, 1);
}

// A type named in a type section before its declaration completes is promised a record, so the
// records written before its own refer to it; its own is written once, after the section.
TEST_F(TypeInfoRequests, ATypeOfTheSectionIsQueuedAndWrittenOnceWhenTheSectionEnds) {
    ASSERT_NE(CompileTypes("  PNode = ^TNode;\n  TNode = record Next: PNode; S: string; end;\n"), nullptr)
        << ::testing::PrintToString(Messages());
    TypeInfoReader reader(main);
    EXPECT_EQ(reader.Decode("PNode"), "20 'PNode' ref=@TNode attr()");
    EXPECT_EQ(reader.Definitions("PNode"), 1);
    EXPECT_EQ(reader.Definitions("TNode"), 1);
    EXPECT_THAT(reader.Decode("TNode"), HasSubstr("fields='Next':@PNode:0:2:attr()"));
}

// In code insight a requested type is promised a record and nothing is written.
TEST_F(TypeInfoRequests, CodeInsightPromisesRecordsAndWritesNone) {
    std::uint32_t promised = 0;
    AtEndOfU([&](UnitRecord* unit) { promised = Own(unit, "TColor")->type->rttiFlag; });
    const std::uint8_t savedMode = defOptions.compileMode;
    defOptions.compileMode = 3;
    UnitRecord* u = CompileTypes("  TColor = (Red, Green);\n  TR = record S: string; end;\n");
    defOptions.compileMode = savedMode;
    ASSERT_NE(u, nullptr) << ::testing::PrintToString(Messages());
    EXPECT_EQ(promised, 1u);
    EXPECT_FALSE(HasRecord("TColor"));
    EXPECT_FALSE(HasRecord("TR"));
}

// The size a class record keeps is the bytes written, its property records predicted before any
// is written: published properties, properties only extended information lists (appended after
// the array properties), both, and array properties of a method list.
TEST_F(TypeInfoRequests, TheSizeOfAClassRecordIsTheBytesItsPropertiesTake) {
    const std::vector<std::string> classes = {
        "  TC = class end;",
        "  TC = class private FA: Integer; published property A: Integer read FA; end;",
        "  TC = class private FA: Integer; public property A: Integer read FA write FA; property LongerName: "
        "Integer read FA; end;",
        "  TC = class private FA: Integer; FS: string; public property A: Integer read FA;\n"
        "    published property S: string read FS write FS; property B: Integer read FA stored False; end;",
    };
    for (const std::string& text : classes) {
        SCOPED_TRACE(text);
        std::uint32_t size = 0;
        AtEndOfU([&](UnitRecord* unit) { size = Own(unit, "TC")->type->rttiFlag; });
        ASSERT_NE(CompileTypes(text), nullptr) << ::testing::PrintToString(Messages());
        EXPECT_EQ(size, TypeInfoReader(main).Bytes("TC").size());
        EXPECT_THAT(Record("TC"), Not(HasSubstr("error")));
    }

    std::uint32_t size = 0;
    AtEndOfU([&](UnitRecord* unit) {
        Symbol* cls = Own(unit, "TArr");
        static ArrayPropertyEntry entries[1];
        for (Symbol* m = cls->type->st.members; m; m = m->next)
            if (std::string(m->name) == "Items") entries[0] = {m, 0, -1};
        static const ClassMethodList list{entries, 1};
        Symbol* copy = CopyOfType(cls, "TArrCopy");
        WriteNow(copy, &list);
        size = copy->type->rttiFlag;
    });
    ASSERT_NE(CompileTypes("  TArr = class private FV: Integer; function Get(I: Integer): Integer;\n"
                           "    public property Items[I: Integer]: Integer read Get; property V: Integer read FV;"
                           " end;\n",
                           "function TArr.Get(I: Integer): Integer; begin Result := I; end;\n"),
              nullptr)
        << ::testing::PrintToString(Messages());
    EXPECT_EQ(size, TypeInfoReader(main).Bytes("TArrCopy").size());
    EXPECT_THAT(Record("TArrCopy"), HasSubstr("'Items'"));
}

// A private field that extended information lists under its type's visibility setting is used by
// that information: never reported as unused; one the setting leaves out still is (the hint is
// given when the routine's scope closes).
TEST_F(TypeInfoRequests, PrivateMembersKeptForExtendedInformationAreNotReportedAsUnused) {
    std::string system = kSystem;
    system.insert(system.find("var HInstance"),
                  "type TVisibilityClasses = set of (vcPrivate, vcProtected, vcPublic, vcPublished);\n");
    Source("System", system);
    struct Case {
        const char* setting;
        bool hinted;
    };
    for (const Case& c : std::vector<Case>{{"FIELDS([vcPrivate])", false},
                                           {"FIELDS([vcProtected, vcPublic, vcPublished])", true},
                                           {"METHODS([vcPrivate]) FIELDS([])", true},
                                           {"METHODS([]) FIELDS([vcPrivate, vcPublic])", false}}) {
        SCOPED_TRACE(c.setting);
        ASSERT_NE(CompileTypes("  TX = Integer;",
                               std::string("{$HINTS ON} {$RTTI EXPLICIT ") + c.setting +
                                   "}\nprocedure L; type TK = record private FX: Integer; end;\nbegin end;\n"),
                  nullptr)
            << ::testing::PrintToString(Messages());
        if (c.hinted)
            EXPECT_THAT(Messages(), ::testing::ElementsAre("H2219 Private symbol 'FX' declared but never used"));
        else
            EXPECT_THAT(Messages(), ::testing::IsEmpty());
    }
}

// Under a list that replaces a generic type's parameter, the parameter has a record exactly when
// the argument does; without the list it has none.
TEST_F(TypeInfoRequests, ATypeParameterHasARecordWhenItsReplacementDoes) {
    std::vector<int> answers;
    AtEndOfU([&](UnitRecord* unit) {
        for (const char* alias : {"TIntBox", "TGapBox"}) {
            TypeRecord* instance = Own(unit, alias)->type;
            ASSERT_EQ(instance->form, kFormInstantiated) << alias;
            TypeRecord* generic = instance->gen.genericType;
            ASSERT_TRUE(generic && generic->gen.typeParams) << alias;
            TypeRecord* param = generic->gen.typeParams->type;
            TypeReplaceList* list = nullptr;
            EnterGenInstToTypeReplaceList(&list, instance);
            answers.push_back(HasRTTIEx(param, list));
            answers.push_back(HasRTTIEx(param, nullptr));
        }
    });
    ASSERT_NE(CompileTypes("  TGap = (G0 = 0, G2 = 2);\n  TBox<T> = record F: T; end;\n"
                           "  TIntBox = TBox<Integer>; TGapBox = TBox<TGap>;\n"),
              nullptr)
        << ::testing::PrintToString(Messages());
    EXPECT_EQ(answers, (std::vector<int>{1, 0, 0, 0}));
}

// A unit's own information symbol is the one named "." and the unit's name, in any case.
TEST_F(TypeInfoRequests, AUnitsInformationSymbolIsFoundByItsName) {
    Symbol* made = nullptr;
    Symbol* before = nullptr;
    AtEndOfU([&](UnitRecord* unit) {
        before = GetUnitInfo(unit);
        GetUnitSym(unit, ".Ux");
        made = GetUnitSym(unit, ".u");
    });
    ASSERT_NE(CompileTypes("  TX = Integer;"), nullptr) << ::testing::PrintToString(Messages());
    EXPECT_EQ(before, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(GetUnitInfo(main), made);
    EXPECT_EQ(GetUnitInfo(FindCompiledUnit("System")), nullptr);
}

}  // namespace
