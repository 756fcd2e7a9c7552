// Recorded bodies decoded at their call sites in a whole compile (the decoding fixture): exits,
// bound arguments, cleanups, units the body needs, the unit-file form, fields, case and for.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decoding_fixture.h"
#include "import_links.h"
#include "memory.h"
#include "portable_bodies.h"
#include "type_records.h"
#include "tree_nodes.h"
#include "unit.h"

namespace {

// F with two exits, G with none; the caller's calls are on lines 19 and 20.
constexpr char kBdTwoExits[] =
    "unit U; interface implementation\n"
    "function F(A: Integer): Integer; inline;\nbegin\n  if A > 0 then\n  begin\n    Result := 1;\n    Exit;\n"
    "  end;\n  Result := A;\n  Exit;\nend;\n"
    "function G(A: Integer): Integer; inline;\nbegin\n  Result := A * 2;\nend;\n"
    "procedure Caller;\nvar X: Integer;\nbegin\n  X := F(X + 1);\n  X := G(X);\nend;\nend.";

TEST_F(BodyDecodingTest, ExitsBecomeBreaksOfOneLoopThatRunsOnceAtTheCallLine) {
    UnitRecord* unit = CompileUnit(kBdTwoExits);
    ASSERT_NE(unit, nullptr);
    for (const std::string& m : Messages()) ADD_FAILURE() << m;
    const BdExpansion* f = Of("F");
    const BdExpansion* g = Of("G");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(f->expanded, 1);
    ASSERT_EQ(g->expanded, 1);
    EXPECT_EQ(f->callLine, 19);
    // One repeat loop, its until-condition a true constant in a no-op; both exits break out of it and
    // every statement on the way to a break is marked as holding one; the argument X + 1 (of the
    // addition's own range type) stands at both uses of A, converted to Integer, a copy at each.
    EXPECT_EQ(f->statement,
              "(181/20 (187 (28 #1)) (177/20 (178/20 (187 (118 (174 (42 X (28 #1))) (28 #0))) (177/20 (35 tmp (28 #1)) "
              "(191/20 ^181))) (35 tmp (174 (42 X (28 #1)))) (191/20 ^181)))");
    ASSERT_EQ(f->argumentUses.size(), 2u);
    EXPECT_NE(f->argumentUses[0], f->argumentUses[1]);
    // Every statement is at the call's line.
    for (std::int32_t line : f->lines) EXPECT_EQ(line, 19) << f->statement;
    // No exit: no loop; the argument X is the symbol itself.
    EXPECT_EQ(g->statement.find("(181"), std::string::npos) << g->statement;
    EXPECT_NE(g->statement.find("X"), std::string::npos) << g->statement;
    for (std::int32_t line : g->lines) EXPECT_EQ(line, 20) << g->statement;
    EXPECT_EQ(g->result, "tmp");
}

}  // namespace

namespace {

TEST_F(BodyDecodingTest, ManagedTemporariesAreClearedInOneTryFinallyAndTheResultIsNot) {
    UnitRecord* unit = CompileUnit(
        "unit U; interface implementation\n"
        "type TRec = record S: string; end;\n"
        "function M: string; inline;\nvar S: string; I: IInterface; N: Integer; R: TRec;\n"
        "begin\n  S := 'a';\n  I := nil;\n  N := 1;\n  R.S := S;\n  Result := S;\nend;\n"
        "function P: Integer; inline;\nvar N: Integer;\nbegin\n  N := 2;\n  Result := N;\nend;\n"
        "procedure Caller;\nvar X: string; Y: Integer;\nbegin\n  X := M;\n  Y := P;\nend;\nend.");
    for (const std::string& m : Messages()) ADD_FAILURE() << m;
    ASSERT_NE(unit, nullptr);
    const BdExpansion* m = Of("M");
    const BdExpansion* p = Of("P");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(m->expanded, 1);
    // The string, the interface and the record are cleared after the body, whatever way it ends; the
    // string result is not.
    EXPECT_EQ(m->statement,
              "(197 (177 (39 tmp (28 #v)) (40 tmp (28 #0)) (35 tmp (28 #1)) (39 (29 +0 tmp) tmp) (39 tmp tmp)) "
              "(177 (39/80 tmp (28 #0)) (40/80 tmp (28 #0)) (187/80 (173 @FinalizeRecord (33 tmp) (29 +0 TRec)))))");
    EXPECT_EQ(m->result, "tmp");
    // Nothing managed: no try-finally.
    EXPECT_EQ(p->statement, "(177 (35 tmp (28 #2)) (35 tmp tmp))");
}

}  // namespace

namespace {

// V's inline function reads a variable of W: a caller must name W too.
constexpr char kBdUnitW[] = "unit W; interface var WV: Integer; implementation end.";
constexpr char kBdUnitV[] =
    "unit V; interface uses W;\nfunction F(A: Integer): Integer; inline;\nimplementation\n"
    "function F(A: Integer): Integer;\nbegin\n  Result := A + WV;\nend;\nend.";

// W compiled in the same run or read from its unit file: the hint names it either way.
TEST_F(BodyDecodingTest, ABodyFromAnotherUnitNeedsEveryUnitItUsesInTheCallersUses) {
    struct Case {
        const char* uses;
        bool wFromFile;
        int expanded;
        const char* hint;
    } const cases[] = {
        {"V", false, 0,
         "H2443 Inline function 'F' has not been expanded because unit 'W' is not specified in USES list"},
        {"V", true, 0,
         "H2443 Inline function 'F' has not been expanded because unit 'W' is not specified in USES list"},
        {"V, W", false, 1, nullptr},
        {"V, W", true, 1, nullptr},
    };
    // A unit read from its file is linked to the units it uses, as the library links it.
    InstallImportLinking();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wFromFile ? "W read from its file" : "W compiled");
        ReleaseCompiledUnits();
        made.clear();
        AddRuntimeUnits();
        Source("System", BdSystemSource());
        Source("W", kBdUnitW);
        Source("V", kBdUnitV);
        std::string caller = std::string("unit U; interface implementation uses ") + c.uses +
                             ";\nprocedure Caller;\nvar X: Integer;\nbegin\n  X := F(X);\nend;\nend.";
        Source("U", caller);
        if (c.wFromFile) {
            ASSERT_NE(Compile("U"), nullptr) << c.uses;
            ASSERT_EQ(host.files.count("W.xqu"), 1u);
            ReleaseCompiledUnits();
            made.clear();
            host.messages.clear();
            // W is read with the System and SysInit it was compiled against.
            for (const char* file : {"System.pas", "SysInit.pas", "W.pas"}) host.files.erase(file);
            Source("U", caller);
        }
        ASSERT_NE(Compile("U"), nullptr) << c.uses;
        const BdExpansion* f = Of("F");
        ASSERT_NE(f, nullptr) << c.uses;
        EXPECT_EQ(f->expanded, c.expanded) << c.uses;
        bool hinted = false;
        for (const std::string& m : Messages()) hinted = hinted || (c.hint && m == c.hint);
        EXPECT_EQ(hinted, c.hint != nullptr) << c.uses << ::testing::PrintToString(Messages());
        if (c.expanded) EXPECT_EQ(f->statement, "(35 tmp (42 X WV))") << c.uses;
    }
}

}  // namespace

namespace {

TEST_F(BodyDecodingTest, ABodyReadBackFromItsUnitFileFormDecodesAsTheRecordedOne) {
    bdReadBack = true;
    UnitRecord* unit = CompileUnit(kBdTwoExits);
    bdReadBack = false;
    ASSERT_NE(unit, nullptr);
    for (const char* name : {"F", "G"}) {
        const BdExpansion* e = Of(name);
        ASSERT_NE(e, nullptr) << name;
        ASSERT_EQ(e->expanded, 1) << name;
        EXPECT_EQ(e->readBackExpanded, 1) << name;
        EXPECT_EQ(e->readBackStatement, e->statement) << name;
        EXPECT_EQ(e->readBackResult, e->result) << name;
    }
}

}  // namespace

namespace {

TEST_F(BodyDecodingTest, AFieldOfABoundFieldIsOneAccessAtTheSummedOffset) {
    UnitRecord* unit = CompileUnit(
        "unit U; interface implementation\n"
        "type TIn = record A, B: Integer; end; TOut = record X: Integer; I: TIn; end;\n"
        "  TTop = record Q: Integer; O: TOut; end;\n"
        "function H(R: TOut): Integer; inline;\nbegin\n  Result := R.I.B;\nend;\n"
        "procedure Caller;\nvar Y: Integer; Z: TTop;\nbegin\n  Y := H(Z.O);\nend;\nend.");
    for (const std::string& m : Messages()) ADD_FAILURE() << m;
    ASSERT_NE(unit, nullptr);
    const BdExpansion* h = Of("H");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->expanded, 1);
    // The argument Z.O is no value the body may read in place: it is copied into a temporary, and
    // R.I.B (I at 4, B at 4) is one access to it.
    EXPECT_EQ(h->statement, "(35 tmp (29 +8 tmp))");
}

}  // namespace

namespace {

TEST_F(BodyDecodingTest, CaseAndForStatementsAreRebuiltWithTheirLabelsAndBounds) {
    UnitRecord* unit = CompileUnit(
        "unit U; interface implementation\nvar G: Integer;\n"
        "procedure P; inline;\nvar I: Integer;\nbegin\n  case G of\n    1: G := 2;\n    3..4, 7: G := 5;\n"
        "  else\n    G := 0;\n  end;\n  for I := 3 downto 1 do\n    G := G + I;\nend;\n"
        "procedure Caller;\nbegin\n  P;\nend;\nend.");
    for (const std::string& m : Messages()) ADD_FAILURE() << m;
    ASSERT_NE(unit, nullptr);
    const BdExpansion* p = Of("P");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->expanded, 1);
    EXPECT_EQ(p->statement,
              "(177 (182 (187 G) 1..1:(35 G (28 #2)) 3..4:(35 G (28 #5)) 7..7:(35 G (28 #5)) else (35 G (28 #0))) "
              "(183 [(35 tmp (28 #3))] tmp (28 #3) downto (28 #1) do (35 G (42 G tmp))))");
}

}  // namespace

namespace {

TEST_F(BodyDecodingTest, AnUnnamedNestedStaticArrayOfManagedRecordsIsFinalizedByItsWholeElementCount) {
    // The parser names every array type it makes: the body is given A's type unnamed, as a type
    // copied from another unit's routine can be.
    bdBeforeDecode = [](PortableBody* body) -> PortableBody* {
        auto* copy = static_cast<PortableBody*>(AllocPortableBody());
        *copy = *body;
        copy->typeRefs = static_cast<TypeRefEntry*>(
            UnitDupMem(body->typeRefs, static_cast<std::int32_t>(sizeof(TypeRefEntry) * body->typeCount)));
        for (std::uint32_t i = 1; i < copy->typeCount; ++i) {
            TypeRecord* t = copy->typeRefs[i].type;
            if (copy->typeRefs[i].kind != kTypeRefPlain || !t || t->form != kFormArray || !t->arr.elementType ||
                t->arr.elementType->form != kFormArray)
                continue;
            auto* outer = static_cast<TypeRecord*>(UnitDupMem(t, typeSizeOfForm[kFormArray]));
            auto* inner = static_cast<TypeRecord*>(UnitDupMem(t->arr.elementType, typeSizeOfForm[kFormArray]));
            outer->typeSym = nullptr;
            inner->typeSym = nullptr;
            outer->arr.elementType = inner;
            copy->typeRefs[i].type = outer;
        }
        return copy;
    };
    UnitRecord* unit = CompileUnit(
        "unit U; interface implementation\n"
        "type TRec = record S: string; end;\n"
        "procedure P; inline;\nvar A: array[1..3] of array[0..1] of TRec;\nbegin\n  A[2][1].S := 'a';\nend;\n"
        "procedure Caller;\nbegin\n  P;\nend;\nend.");
    for (const std::string& m : Messages()) ADD_FAILURE() << m;
    ASSERT_NE(unit, nullptr);
    const BdExpansion* p = Of("P");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->expanded, 1);
    // Three times two records, finalized as one run of the innermost element type.
    EXPECT_NE(p->statement.find("(187/80 (173 @FinalizeArray (33 tmp) (29 +0 TRec) (28 #6)))"), std::string::npos)
        << p->statement;
}

}  // namespace
