// Routine headings parsed from source: parameter modes and kinds, open arrays and their hidden
// high-bound parameters, default values, result types, directives, and procedural and
// method-reference types.

#include <gmock/gmock.h>

#include <string>

#include "declaration_fixture.h"
#include "directive_words.h"
#include "formal_parameters.h"
#include "overload_sets.h"
#include "procedural_types.h"
#include "routine_directives.h"
#include "routine_flags.h"
#include "scanner.h"
#include "type_declarations.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Parses routine headings, directives and procedural types from short texts and checks the type
// records and messages they produce. Most tests go through Heading, which hands the text to
// FormalParList, and then read the parameter list through Params; the others call the parsers for
// directives, types and method references directly. Errors do not stop a parse, so a test can
// check both the message and the state the parser recovered to. Messages pile up in host.messages,
// and tests with several steps clear it between them.
class FormalParametersTest : public DeclarationTest {
protected:
    void SetUp() override {
        DeclarationTest::SetUp();
        InitDecl();
    }

    // Parses text as the heading after a routine's name.
    TypeRecord* Heading(const std::string& text, std::uint32_t flags = 0) {
        // The null passed to FormalParList means that the heading has no routine symbol, which is
        // why hints and inline are refused in headings parsed this way.
        TypeRecord* t = nullptr;
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      t = FormalParList(flags, nullptr);
                  }),
                  0);
        return t;
    }

    // The list also holds hidden symbols, so its size can exceed paramCount: high bounds follow
    // their open arrays, and default constants follow the last parameter.
    static std::vector<Symbol*> Params(TypeRecord* t) {
        std::vector<Symbol*> out;
        for (Symbol* p = t->proc.params; p; p = p->next) out.push_back(p);
        return out;
    }
};

TEST_F(FormalParametersTest, OutIsAModeOnlyBeforeAName) {
    // Here a colon follows out, so the word is the parameter's name and the parameter is an
    // ordinary value parameter.
    TypeRecord* named = Heading("(out: Integer)");
    auto p = Params(named);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_STREQ(p[0]->name, "out");
    EXPECT_EQ(p[0]->kind, kSymValParam);
    EXPECT_EQ(p[0]->flags & kParamOut, 0);

    TypeRecord* mode = Heading("(out X: Integer)");
    p = Params(mode);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_STREQ(p[0]->name, "X");
    // An out parameter is a var parameter with kParamOut added, so code that tests only the kind
    // treats both alike.
    EXPECT_EQ(p[0]->kind, kSymVarParam);
    EXPECT_EQ(p[0]->flags & kParamOut, kParamOut);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(FormalParametersTest, DefaultValueErrors) {
    struct Case {
        const char* heading;
        const char* error;
    };
    // A default cannot serve a group of names, and the message names the last of them, B. Once a
    // parameter has a default, those after it need one too.
    for (Case c : {Case{"(A, B: Integer = 0)", "E2237 Parameter 'B' not allowed here due to default value"},
                   {"(A: Integer = 1; B: Integer)", "E2238 Default value required for 'B'"},
                   {"(var A: Integer = 1)", "E2239 Default parameter 'A' must be by-value or const"},
                   {"(const R: TGUID = 1)", "E2268 Parameters of this type cannot have default values"}}) {
        host.messages.clear();
        Heading(c.heading);
        EXPECT_THAT(Errors(), testing::Contains(c.error)) << c.heading;
    }
}

TEST_F(FormalParametersTest, DefaultsAreCountedAndAppendedBehindTheParameters) {
    TypeRecord* t = Heading("(A: Integer; B: Integer = 7)");
    EXPECT_THAT(Errors(), IsEmpty());
    // Both parameters count, but only A is required. The list has three symbols because the
    // constant 7 is appended as a kSymConst named with a dot.
    EXPECT_EQ(t->proc.paramCount, 2);
    EXPECT_EQ(t->proc.requiredCount, 1);
    auto p = Params(t);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[2]->kind, kSymConst);
    EXPECT_STREQ(p[2]->name, ".");
    ASSERT_NE(t->proc.defaultParams, nullptr);
    // A defaultParams record ties the parameter to its constant, so the position of the constant
    // in the list need not be known.
    EXPECT_EQ(t->proc.defaultParams->param, p[1]);
    EXPECT_EQ(t->proc.defaultParams->constant, p[2]);
    EXPECT_EQ(static_cast<std::int32_t>(p[2]->value), 7);
}

TEST_F(FormalParametersTest, AnOpenArrayHasAHiddenHighBoundParameter) {
    TypeRecord* t = Heading("(A: array of Integer)");
    auto p = Params(t);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_STREQ(p[1]->name, ".");
    EXPECT_EQ(p[1]->kind, kSymValParam);
    // The hidden parameter takes the array's index type as its type, and typeSym of that index
    // type points back to it, so the bound can be found from the array type alone.
    EXPECT_EQ(p[1]->type, p[0]->type->arr.indexType);
    EXPECT_EQ(p[0]->type->arr.indexType->typeSym, p[1]);
    // The hidden bound is left out of both counts, so a caller still sees one parameter.
    EXPECT_EQ(t->proc.paramCount, 1);
    EXPECT_EQ(CountFormalArgs(t), 1);
}

TEST_F(FormalParametersTest, TwoOpenArraysOfOneGroupGetTheirOwnIndexTypes) {
    TypeRecord* t = Heading("(A, B: array of Integer)");
    auto p = Params(t);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_STREQ(p[0]->name, "A");
    EXPECT_STREQ(p[1]->name, ".");
    EXPECT_STREQ(p[2]->name, "B");
    EXPECT_STREQ(p[3]->name, ".");
    // An index type can point to only one bound through typeSym. If A and B shared it, the bound
    // of one array would be lost, so each name of the group gets its own.
    EXPECT_NE(p[0]->type->arr.indexType, p[2]->type->arr.indexType);
    EXPECT_EQ(p[0]->type->arr.indexType->typeSym, p[1]);
    EXPECT_EQ(p[2]->type->arr.indexType->typeSym, p[3]);
    EXPECT_EQ(t->proc.paramCount, 2);
}

TEST_F(FormalParametersTest, ConstParametersFollowTheByReferenceRule) {
    TypeRecord* big = Record("TBig");
    // A const record of 16 bytes goes by reference and a const Integer by value. The untyped U has
    // no size to go by and is passed by reference.
    SetTypeSize(big, 16);
    TypeRecord* t = Heading("(const R: TBig; const I: Integer; const U)");
    auto p = Params(t);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0]->kind, kSymVarParam);
    EXPECT_EQ(p[1]->kind, kSymValParam);
    EXPECT_EQ(p[2]->kind, kSymVarParam);
    for (Symbol* s : p) EXPECT_EQ(s->flags & kParamNotConst, 0) << s->name;
}

TEST_F(FormalParametersTest, ParameterTypeErrors) {
    TypeRecord* t = Heading("(F: Text;\n X)");
    auto p = Params(t);
    ASSERT_EQ(p.size(), 2u);
    // After the error the file parameter is turned into a var parameter, and X, which has no type,
    // gets errorType, so both symbols stay usable and the parse goes on.
    EXPECT_EQ(p[0]->kind, kSymVarParam);
    EXPECT_EQ(p[1]->type, errorType);
    EXPECT_THAT(Errors(), ElementsAre("E2002 File type not allowed here", "E2067 Missing parameter type"));
}

TEST_F(FormalParametersTest, ResultTypes) {
    // Whether the heading belongs to a function comes from the flag, not from the text: the same
    // parser demands a result type with the flag and refuses one without it.
    TypeRecord* f = Heading(";", kProcFlagFunction);
    EXPECT_EQ(f->proc.resultType, errorType);
    EXPECT_EQ(f->proc.routineFlags & kProcFlagNoParamList, kProcFlagNoParamList);
    EXPECT_THAT(Errors(), ElementsAre("E2023 Function needs result type"));
    host.messages.clear();
    Heading(": Integer;", 0);
    EXPECT_THAT(Errors(), ElementsAre("E2025 Procedure cannot have a result type"));
    host.messages.clear();
    Heading(": Text;", kProcFlagFunction);
    EXPECT_THAT(Errors(), ElementsAre("E2024 Invalid function result type"));
}

TEST_F(FormalParametersTest, DuplicateNamesAreReported) {
    Heading("(A: Integer; a: Byte)");
    // Names are compared without case, and the message quotes the second spelling.
    EXPECT_THAT(Errors(), ElementsAre("E2004 Identifier redeclared: 'a'"));
}

TEST_F(FormalParametersTest, AChangedCallingConventionIsRefusedAndTheEarlierKept) {
    TypeRecord* t = NewProcedureType();
    // The convention already set and the kind kSymProc stand for an earlier declaration. The
    // conflicting stdcall is reported and ignored, yet the overload after it is still applied and
    // the text is read to its end.
    t->proc.callConv = kCallRegister;
    Symbol* p = Declare(kSymProc, "P", t);
    EXPECT_EQ(Protected([&] {
                  Open("stdcall; overload;");
                  ParseDirectives(p, t);
              }),
              0);
    EXPECT_THAT(Errors(), ElementsAre("E2037 Declaration of 'P' differs from previous declaration"));
    EXPECT_EQ(t->proc.callConv, kCallRegister);
    EXPECT_EQ(t->proc.routineFlags & kProcFlagOverload, kProcFlagOverload);
    EXPECT_EQ(::token.code, tEndOfFile);
}

TEST_F(FormalParametersTest, DirectivesOfANewRoutine) {
    TypeRecord* t = NewProcedureType();
    // With kind 0 the routine counts as new, so cdecl is accepted and forward sets the kind. The
    // unknown word between them costs one message and does not end the list.
    Symbol* p = Declare(0, "P", t);
    EXPECT_EQ(Protected([&] {
                  Open("cdecl; varargs; dependency; forward;");
                  EXPECT_TRUE(ParseDirectives(p, t));
              }),
              0);
    EXPECT_EQ(t->proc.callConv, kCallCdecl);
    EXPECT_EQ(t->proc.routineFlags & kProcFlagVarargs, kProcFlagVarargs);
    EXPECT_EQ(p->kind, kSymForwardProc);
    EXPECT_THAT(Errors(), ElementsAre("E2070 Unknown directive: 'dependency'"));
}

TEST_F(FormalParametersTest, HintsAndInlineNeedARoutineSymbol) {
    Heading(" platform\n inline;");
    EXPECT_THAT(Errors(), ElementsAre("E1030 Invalid compiler directive: 'PLATFORM'",
                                      "E1030 Invalid compiler directive: 'INLINE'"));
}

// ---- procedural types ---------------------------------------------------------------------

TEST_F(FormalParametersTest, ProceduralTypeDirectivesStopBeforeTheSemicolon) {
    TypeRecord* t = nullptr;
    InTypeSection([&] {
        EXPECT_EQ(Protected([&] {
                      Open("procedure(X: Integer) cdecl; T2 = Integer;");
                      t = ParseTypeInternal(0, 0);
                  }),
                  0);
    });
    EXPECT_EQ(t->proc.callConv, kCallCdecl);
    // The semicolon is left as the current token for the caller, so the next Scan must deliver T2.
    // A parser that looked ahead for directives and swallowed the name would break the following
    // declaration.
    EXPECT_EQ(::token.code, tSemicolon);
    Scan();
    EXPECT_EQ(::token.code, tIdent);
    EXPECT_STREQ(::token.text, "T2");
}

TEST_F(FormalParametersTest, AConventionAfterTheSemicolonBelongsToTheType) {
    TypeRecord* t = nullptr;
    InTypeSection([&] {
        EXPECT_EQ(Protected([&] {
                      Open("function: Integer; stdcall;");
                      t = ParseTypeInternal(0, 0);
                  }),
                  0);
    });
    EXPECT_EQ(t->proc.callConv, kCallStdcall);
    EXPECT_EQ(t->proc.routineFlags & kProcFlagFunction, kProcFlagFunction);
    // Here the first semicolon is consumed because a convention follows it, and the parse stops at
    // the one after stdcall.
    EXPECT_EQ(::token.code, tSemicolon);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(FormalParametersTest, ProcedureOfObjectIsTwoPointersAlignedToEight) {
    TypeRecord* t = Type("procedure(Sender: Pointer) of object");
    ASSERT_EQ(t->form, kFormProcedure);
    EXPECT_EQ(t->proc.routineFlags & kProcFlagOfObject, kProcFlagOfObject);
#ifdef QX_TARGET_X86
    EXPECT_EQ(t->size, 8);
#else
    // The type holds two pointers: 2 * 8 = 16 bytes here, against 2 * 4 = 8 on x86.
    EXPECT_EQ(t->size, 16);
#endif
    // The low four bits hold the alignment as a power of two: 3 stands for 8 bytes.
    EXPECT_EQ(t->align & 0x0F, 3);
    TypeRecord* plain = Type("procedure");
    EXPECT_EQ(plain->size, StdType(kStdPointer)->size);
}

TEST_F(FormalParametersTest, AMethodReferenceIsAnInterfaceWithOneAbstractVirtualInvoke) {
    // The base interface has to be declared in sys before the method reference is parsed, and main
    // resumed afterwards so that TFunc lands there.
    Resume(sys);
    Symbol* base = Declare(kSymType, "IInterface", nullptr);
    base->type = NewInterfaceType(base);
    // Three virtual methods in the base occupy slots 0 to 2, so Invoke must get slot 3 and the
    // count rises to 4.
    base->type->st.virtualCount = 3;
    Resume(main);
    TypeRecord* intf = nullptr;
    Symbol* sym = Declare(kSymType, "TFunc", nullptr);
    EXPECT_EQ(Protected([&] {
                  Open("function: Integer;");
                  intf = ParseMethRefType(sym, nullptr);
              }),
              0);
    ASSERT_EQ(intf->form, kFormInterface);
    EXPECT_EQ(sym->type, intf);
    EXPECT_EQ(intf->st.intf.intfFlags & kIntfMethodReference, kIntfMethodReference);
    Symbol* invoke = intf->st.members;
    ASSERT_NE(invoke, nullptr);
    EXPECT_EQ(invoke->next, nullptr);
    EXPECT_STREQ(invoke->name, "Invoke");
    EXPECT_EQ(invoke->kind, kSymMethod);
    EXPECT_EQ(invoke->flags, 64);
    EXPECT_EQ(invoke->slot, 3);
    EXPECT_EQ(intf->st.virtualCount, 4);
    std::uint32_t rf = invoke->type->proc.routineFlags;
    EXPECT_EQ(rf & (kProcFlagAbstract | kProcFlagMethod | kProcFlagFunction | kProcFlagMethodReference),
              kProcFlagAbstract | kProcFlagMethod | kProcFlagFunction | kProcFlagMethodReference);
    // Self is added although the heading has no parameters. The std::string makes this a
    // comparison of contents rather than of pointers.
    EXPECT_EQ(invoke->type->proc.params->name, std::string("Self"));
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(FormalParametersTest, AMethodReferenceNeedsProcedureOrFunction) {
    Symbol* sym = Declare(kSymType, "TBad", nullptr);
    TypeRecord* t = nullptr;
    EXPECT_EQ(Protected([&] {
                  Open("Integer;");
                  t = ParseMethRefType(sym, nullptr);
              }),
              0);
    // On failure the symbol gets errorType as well as the caller, so TBad is never left without a
    // type.
    EXPECT_EQ(t, errorType);
    EXPECT_EQ(sym->type, errorType);
    EXPECT_THAT(Errors(), ElementsAre("E2122 PROCEDURE or FUNCTION expected"));
}

// ---- matching an implementation with its declaration ----------------------------------------

TEST_F(FormalParametersTest, MatchingNamesDefaultsAndTypeParameters) {
    TypeRecord* a = Heading("(A: Integer; B: Integer = 3)");
    TypeRecord* same = Heading("(a: Integer; b: Integer = 3)");
    TypeRecord* renamed = Heading("(A: Integer; C: Integer = 3)");
    TypeRecord* other = Heading("(A: Integer; B: Integer = 4)");
    TypeRecord* none = Heading("(A: Integer; B: Integer)");
    // Parameter names match without regard to case, while C in place of B is a mismatch.
    EXPECT_EQ(MatchingParNames(a, same), 1);
    EXPECT_EQ(MatchingParNames(a, renamed), 0);
    EXPECT_EQ(MatchingDefaults(a, same), 1);
    EXPECT_EQ(MatchingDefaults(a, other), 0);
    // The comparison is one-sided: the second heading may leave out a default that the first one
    // has, but it may not add one that the first lacks. When both give a value, the values must
    // agree, so 3 against 4 fails.
    EXPECT_EQ(MatchingDefaults(a, none), 1);
    EXPECT_EQ(MatchingDefaults(none, a), 0);
}

}  // namespace
