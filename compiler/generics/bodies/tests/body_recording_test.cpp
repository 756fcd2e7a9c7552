// Bodies recorded in whole compiles: inline routines and generic methods get their portable body at
// the end of their block, with the messages of what an inline body may not contain; candidates of
// automatic inlining are recorded silently.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "attributes.h"
#include "block_services.h"
#include "body_recording.h"
#include "compile_fixture.h"
#include "expression_parser.h"
#include "generic_constants.h"
#include "portable_bodies.h"
#include "scanner.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "unit.h"

namespace {

constexpr char kRecordingSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; implementation end.";
constexpr std::uint8_t kAsmBlockKind = 194;

class BodyRecordingTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        savedBlockServices = blockServices;
        savedAsm = exprParserHooks.assemblerBlock;
        // An assembler block stands as its node: the built-in assembler is not under test here.
        exprParserHooks.assemblerBlock = [] {
            while (token.code != tEnd && token.code != tEndOfFile) Scan();
            Scan();
            return MakeStatement(kAsmBlockKind, nullptr, nullptr);
        };
    }
    void TearDown() override {
        blockServices = savedBlockServices;
        exprParserHooks.assemblerBlock = savedAsm;
        CompileTest::TearDown();
    }
    UnitRecord* CompileUnit(const std::string& text) {
        AddRuntimeUnits();
        Source("System", kRecordingSystem);
        Source("U", text);
        return Compile("U");
    }
    // Error and warning texts, hints left out.
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (const std::string& m : Messages())
            if (!m.empty() && m[0] == 'E') out.push_back(m);
        return out;
    }
    // The body on a symbol (the unit writer has cleared the flag of bodies it does not store).
    static const PortableBody* BodyOf(const Symbol* s) {
        auto* attr = s ? static_cast<SymbolAttr*>(GetAttr(s, kAttrSymbol)) : nullptr;
        return attr ? static_cast<const PortableBody*>(attr->inlineBody) : nullptr;
    }
    static Symbol* Routine(UnitRecord* unit, const char* name) { return unit ? Own(unit, name) : nullptr; }
    // The routine implementing a method of a unit-level class.
    static Symbol* MethodRoutine(UnitRecord* unit, const char* type, const char* method) {
        Symbol* t = Routine(unit, type);
        for (Symbol* m = t && t->type ? t->type->st.members : nullptr; m; m = m->next)
            if (std::strcmp(m->name, method) == 0)
                return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value));
        return nullptr;
    }

    // The routine implementing a method of TI`1, nested in TOut`1.
    static Symbol* NestedMethodRoutine(UnitRecord* unit, const char* method) {
        Symbol* outer = Routine(unit, "TOut`1");
        for (Symbol* m = outer && outer->type ? outer->type->st.members : nullptr; m; m = m->next) {
            if (m->kind != kSymType || std::strcmp(m->name, "TI`1") != 0 || !m->type) continue;
            for (Symbol* n = m->type->st.members; n; n = n->next)
                if (std::strcmp(n->name, method) == 0)
                    return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(n->value));
        }
        return nullptr;
    }

    BlockServices savedBlockServices{};
    Node* (*savedAsm)() = nullptr;
};

TEST_F(BodyRecordingTest, AnInterfacedInlineRoutineMayNotUseAnImplementationRoutine) {
    struct Case {
        const char* what;
        const char* directives;
        const char* inlineWord;
        std::vector<std::string> errors;
        bool getKept;
    };
    const Case cases[] = {
        {"declared inline",
         "",
         " inline;",
         {"E2441 Inline function declared in interface section must not use local symbol 'Helper'"},
         false},
        // Helper, itself a candidate, is expanded into Get, whose body then names no implementation symbol.
        {"an automatic candidate", "{$INLINE AUTO}", "", {}, true},
    };
    for (const Case& c : cases) {
        ReleaseCompiledUnits();
        host.messages.clear();
        UnitRecord* unit = CompileUnit(std::string("unit U; interface ") + c.directives + "\nfunction Get: Integer;" +
                                       c.inlineWord + "\nfunction Plain(A: Integer): Integer;" + c.inlineWord +
                                       "\nimplementation\nfunction Helper: Integer; begin Result := 1; end;\n"
                                       "function Get: Integer; begin Result := Helper; end;\n"
                                       "function Plain(A: Integer): Integer; begin Result := A; end;\nend.");
        EXPECT_EQ(Errors(), c.errors) << c.what;
        if (!c.errors.empty()) continue;  // errors suppress every later body
        ASSERT_NE(unit, nullptr) << c.what;
        EXPECT_EQ(BodyOf(Routine(unit, "Get")) != nullptr, c.getKept) << c.what;
        const PortableBody* plain = BodyOf(Routine(unit, "Plain"));
        ASSERT_NE(plain, nullptr) << c.what;
        ASSERT_EQ(plain->paramCount, 1u) << c.what;
        EXPECT_EQ(plain->paramFlags[0], kParamSubstitutable) << c.what;
    }
}

TEST_F(BodyRecordingTest, AnInterfacedInlineRoutineWithoutOffencesGetsItsBody) {
    UnitRecord* unit = CompileUnit(
        "unit U; interface\nfunction Twice(A: Integer): Integer; inline;\nfunction Keep(A: Integer): Integer;\n"
        "implementation\nfunction Twice(A: Integer): Integer; begin Result := A + A; end;\n"
        "function Keep(A: Integer): Integer; begin Result := A; end;\nend.");
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
    const PortableBody* body = BodyOf(Routine(unit, "Twice"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->bodyKind, kBodyRoutine);
    EXPECT_GT(body->blobLength, 0);
    EXPECT_EQ(body->resultUseCount, 1);
    // Neither inline nor under the automatic switch: nothing recorded.
    EXPECT_EQ(BodyOf(Routine(unit, "Keep")), nullptr);
    EXPECT_FALSE(TestSymFlagsEx(Routine(unit, "Twice"), kSymExGenericBody));
}

TEST_F(BodyRecordingTest, AnInlinedNestedRoutineMayNotReachItsParentsVariables) {
    CompileUnit(
        "unit U; interface implementation\nprocedure Outer;\nvar X: Integer;\n"
        "  procedure Inner; inline;\n  begin\n    X := 1;\n  end;\nbegin\n  Inner;\nend;\nend.");
    EXPECT_EQ(
        Errors(),
        (std::vector<std::string>{"E2449 Inlined nested routine 'Inner' cannot access outer scope variable 'X'"}));
}

TEST_F(BodyRecordingTest, AnAssemblerBlockInAnInlineRoutineIsReported) {
    CompileUnit("unit U; interface implementation\nprocedure P; inline;\nbegin\n  asm nop end;\nend;\nend.");
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2426 Inline function must not have asm block"});
}

TEST_F(BodyRecordingTest, AnInlineDirectiveOnAnOpenArrayRoutineIsRefused) {
    CompileUnit("unit U; interface implementation\nprocedure P(const A: array of Integer); inline;\nbegin\nend;\nend.");
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2439 Inline function must not have open array argument"});
}

TEST_F(BodyRecordingTest, AnInlineRoutineMayNotCallItsNestedRoutine) {
    CompileUnit(
        "unit U; interface implementation\nprocedure P; inline;\n  procedure N;\n  begin\n  end;\nbegin\n  N;\nend;\n"
        "end.");
    EXPECT_EQ(Errors(), std::vector<std::string>{"E2501 Inline function cannot call nested routine 'N'"});
}

// The implementation of a generic method, of a plain class or of a generic one, repeats its type
// parameters: the heading finds the declaration by the parameters' places and the routine gets its
// body, recorded as a generic one; inside it values of a type parameter, the class's or the
// method's, are assigned among themselves. Another parameter type at a place is another heading.
struct GenericHeadingCase {
    const char* what;
    const char* declaration;
    const char* implementation;
    const char* type;
    const char* member;
    std::vector<std::string> errors;
};

TEST_F(BodyRecordingTest, AGenericMethodsImplementationMatchesItsDeclarationByTheParametersPlaces) {
    const GenericHeadingCase cases[] = {
        {"method type parameter",
         "TC = class procedure M<T>(X: T; N: Integer); end;",
         "procedure TC.M<T>(X: T; N: Integer); begin end;",
         "TC",
         "M",
         {}},
        {"class type parameter",
         "TC<T> = class procedure M(X: T); end;",
         "procedure TC<T>.M(X: T); var Y: T; begin Y := X; end;",
         "TC`1",
         "M",
         {}},
        {"both",
         "TC<T> = class function M<U>(X: T; Y: U): U; end;",
         "function TC<T>.M<U>(X: T; Y: U): U; var Z: T; begin Z := X; Result := Y; end;",
         "TC`1",
         "M",
         {}},
        {"generic class and nested generic class",
         "TOut<T> = class type TI<V> = class function M(X: T; Y: V): T; end; end;",
         "function TOut<T>.TI<V>.M(X: T; Y: V): T; var Z: T; begin Z := X; Result := Z; end;",
         nullptr,
         "M",
         {}},
        {"places swapped",
         "TC = class procedure M<T>(X: T; N: Integer); end;",
         "procedure TC.M<T>(X: Integer; N: T); begin end;",
         nullptr,
         nullptr,
         {"E2037 Declaration of 'M<T>' differs from previous declaration",
          "E2065 Unsatisfied forward or external declaration: 'TC.M'"}},
    };
    for (const GenericHeadingCase& c : cases) {
        SCOPED_TRACE(c.what);
        ReleaseCompiledUnits();
        host.messages.clear();
        UnitRecord* unit = CompileUnit(std::string("unit U; interface type ") + c.declaration + " implementation " +
                                       c.implementation + " end.");
        EXPECT_EQ(Errors(), c.errors);
        if (!c.member) continue;
        Symbol* routine = c.type ? MethodRoutine(unit, c.type, c.member) : NestedMethodRoutine(unit, c.member);
        ASSERT_NE(routine, nullptr);
        EXPECT_EQ(routine->kind, kSymProc) << "implemented";
        EXPECT_NE(BodyOf(routine), nullptr);
        EXPECT_TRUE(TestSymFlagsEx(routine, kSymExGenericBody));
    }
}

}  // namespace
