// Expressions over generic instances inside generic code, compiled from source: a type declared in
// a generic routine, a generic record over the routine's parameter and a nested type of a generic
// class are instances over type parameters that nothing has instantiated yet; indexing, member
// selection, dereference and assignment see their instantiated types.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block_services.h"
#include "compile_fixture.h"
#include "generic_param_lists.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"

namespace {

// The body recorded for the generic routine G: the type of the last statement's target and of
// its value.
struct RecordedAssignment {
    TypeRecord* target = nullptr;
    TypeRecord* value = nullptr;
    bool seen = false;
};
RecordedAssignment* recorded = nullptr;

Node* LastStatement(Node* tree) {
    if (!tree || IsSymbolLeaf(tree) || tree->kind != kNodeStmtList) return tree;
    Node* last = tree->op1;
    while (last && last->op4) last = last->op4;
    return last;
}

class GenericBodyInstancesTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        savedServices = blockServices;
        recorded = &assignment;
        blockServices.recordGenericMethodBody = [](Symbol* routine, Node* tree, std::int32_t) {
            if (!routine || std::string(routine->name).find(".G") == std::string::npos) return;
            Node* last = LastStatement(tree);
            if (!last || IsSymbolLeaf(last) || !last->op1 || !last->op2) return;
            recorded->target = NodeTypeOf(last->op1);
            recorded->value = NodeTypeOf(last->op2);
            recorded->seen = true;
        };
    }
    void TearDown() override {
        recorded = nullptr;
        blockServices = savedServices;
        CompileTest::TearDown();
    }
    UnitRecord* CompileUnit(const std::string& text) {
        AddRuntimeUnits();
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; implementation end.");
        Source("U", "unit U; interface " + text + " end.");
        return Compile("U");
    }
    RecordedAssignment assignment;
    BlockServices savedServices{};
};

TEST_F(GenericBodyInstancesTest, IndexingSelectionAndAssignmentSeeTheInstantiatedType) {
    struct Case {
        const char* types;    // before the implementation section
        const char* heading;  // the routine G with a value parameter V of its type parameter
        const char* body;     // declarations and statements; the last one assigns V
    } cases[] = {
        {"type TC = class procedure G<T>(const V: T); end;", "procedure TC.G<T>(const V: T);",
         "type AT = array[0..1] of T; var A, B: AT; begin A := B; A[1] := V end;"},
        {"type TC = class procedure G<T>(const V: T); end;", "procedure TC.G<T>(const V: T);",
         "type RT = record F: T; end; var R, S: RT; begin R := S; R.F := V end;"},
        {"type TC = class procedure G<T>(const V: T); end;", "procedure TC.G<T>(const V: T);",
         "type PT = ^T; var X: PT; L: T; begin X := nil; X := @L; X^ := V end;"},
        {"type TRec<X> = record F: X; end; TC = class procedure G<T>(const V: T); end;",
         "procedure TC.G<T>(const V: T);", "var R: TRec<T>; begin R.F := V end;"},
        {"type TC<T> = class type AT = array[0..1] of T; procedure G(const V: T); end;",
         "procedure TC<T>.G(const V: T);", "var A: AT; begin A[0] := V end;"},
        {"type TC<T> = class procedure G(const V: T); end;", "procedure TC<T>.G(const V: T);",
         "type RT = record F: T; end; var R: RT; begin R.F := V end;"},
    };
    for (const Case& c : cases) {
        assignment = RecordedAssignment{};
        UnitRecord* unit = CompileUnit(std::string(c.types) + "\nimplementation\n" + c.heading + "\n" + c.body + "\n");
        EXPECT_NE(unit, nullptr) << c.body;
        EXPECT_TRUE(Messages().empty()) << c.body << ": " << (Messages().empty() ? "" : Messages()[0]);
        ASSERT_TRUE(assignment.seen) << c.body;
        // The element, field or target reached has the routine's type parameter, as V has.
        ASSERT_NE(assignment.target, nullptr) << c.body;
        ASSERT_NE(assignment.value, nullptr) << c.body;
        EXPECT_EQ(assignment.target->form, kFormTypeParam) << c.body;
        EXPECT_TRUE(SameTypeParam(assignment.target, assignment.value)) << c.body;
    }
}

}  // namespace
