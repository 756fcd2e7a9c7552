// Calls of generic methods in a whole compile: with a body decoder set, each call makes or finds
// the unit's instance for its arguments; without one, the call keeps the generic method.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "block_services.h"
#include "call_hooks.h"
#include "compile_fixture.h"
#include "instantiated_code.h"
#include "instantiated_proc_lists.h"
#include "routine_blocks.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_clones.h"
#include "type_records.h"

namespace {

constexpr char kRoutineCallsSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; implementation end.";

constexpr char kFindCallsSource[] =
    "unit U; interface type TC = class function Find<T>(A: T): T; end;\n"
    "implementation\n"
    "function TC.Find<T>(A: T): T; begin Result := Find<T>(A); end;\n"
    "procedure P; var C: TC; I: Integer;\n"
    "begin C.Find<Integer>(1); C.Find<Integer>(2); C.Find<Char>('a'); C.Find(I); end;\n"
    "end.";

// What the compile shows while routine P is handed over: the callee of each assignment's value
// and the unit's instantiated routines.
struct RoutineCallsSeen {
    std::vector<Symbol*> callees;
    std::vector<std::string> instances;
    std::vector<Symbol*> instanceRoutines;
    std::string member;  // the name of TC's member Find as declared
    bool handedOver = false;
};
RoutineCallsSeen* callsSeen = nullptr;

// The first routine named in the tree, depth first.
Symbol* FirstRoutineNamed(Node* node, int depth = 0) {
    if (!node || depth > 16) return nullptr;
    if (IsSymbolLeaf(node)) {
        Symbol* s = NodeSym(node);
        return s->kind == kSymProc || s->kind == kSymForwardProc || s->kind == kSymMethod ? s : nullptr;
    }
    for (Node* op : {node->op1, node->op2, node->op3})
        if (Symbol* s = FirstRoutineNamed(op, depth + 1)) return s;
    return nullptr;
}

class InstantiatedRoutineCallsTest : public CompileTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        savedDecoder = genericBodyDecoder;
        savedBlocks = blockServices;
        savedCallHooks = callHooks;
        savedCloneHooks = typeCloneHooks;
        callsSeen = &record;
        if (GetParam()) {
            // The fixture decoder: types pass through untouched, every body is empty.
            genericBodyDecoder.inlineReplaceGenericTypes =
                [](Symbol*, PortableBody*, TRMap*, void (*)(TypeRecord**, CloneTypeContext*),
                   void (*)(Symbol**, CloneTypeContext*), CloneTypeContext*) {};
            genericBodyDecoder.recallBody = [](Symbol*, Symbol*, std::int32_t*, std::int32_t*) -> Node* {
                return nullptr;
            };
        } else {
            genericBodyDecoder = {};
        }
        blockServices.flushProcBlockTree = [](ProcBlock* root) {
            if (!root || !root->routine || std::strcmp(root->routine->name, "P") != 0 || !root->tree) return;
            callsSeen->handedOver = true;
            for (Node* s = root->tree->kind == kNodeStmtList ? root->tree->op1 : root->tree; s; s = s->op4) {
                Symbol* callee = FirstRoutineNamed(s->op1);
                callsSeen->callees.push_back(callee ? callee : FirstRoutineNamed(s->op2));
            }
            if (Symbol* tc = Own(symtabState.curUnit, "TC"))
                for (Symbol* m = tc->type->st.members; m; m = m->next)
                    if (m->kind == kSymMethod && std::strncmp(m->name, "Find", 4) == 0) callsSeen->member = m->name;
            for (InstProcList* l = CurrentInstProcLists()->head; l; l = l->next) {
                callsSeen->instances.push_back(l->routine ? l->routine->name : "");
                callsSeen->instanceRoutines.push_back(l->routine);
            }
        };
        Source("SysInit", "unit SysInit; interface implementation end.");
        Source("System", kRoutineCallsSystem);
    }
    void TearDown() override {
        typeCloneHooks = savedCloneHooks;
        callHooks = savedCallHooks;
        blockServices = savedBlocks;
        genericBodyDecoder = savedDecoder;
        callsSeen = nullptr;
        CompileTest::TearDown();
    }

    GenericBodyDecoder savedDecoder{};
    BlockServices savedBlocks{};
    CallHooks savedCallHooks{};
    TypeCloneHooks savedCloneHooks{};
    RoutineCallsSeen record;
};

// Two calls with Integer share one instance named for its arguments, Char gets a second; the
// generic's own call of Find<T> made an instance over its open T, the list found again as the
// recursion reached it. Without a decoder every call keeps the generic method and none is made.
TEST_P(InstantiatedRoutineCallsTest, CallsOfAGenericMethodShareTheirInstance) {
    Source("U", kFindCallsSource);
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << (Messages().empty() ? "" : Messages()[0]);
    ASSERT_TRUE(record.handedOver);
    ASSERT_EQ(record.callees.size(), 4u);
    for (Symbol* callee : record.callees) ASSERT_NE(callee, nullptr);
    if (!GetParam()) {
        EXPECT_TRUE(record.instances.empty()) << ::testing::PrintToString(record.instances);
        for (Symbol* callee : record.callees) EXPECT_STREQ(callee->name, "TC.Find");
        return;
    }
    // The member is entered by its plain name, which the calls find it by; the instances are named
    // by the container, the member with its arity and the arguments.
    EXPECT_EQ(record.member, "Find");
    const std::string integerInstance = "TC.Find`1<System.Integer>";
    const std::string charInstance = "TC.Find`1<System.Char>";
    std::set<std::string> names(record.instances.begin(), record.instances.end());
    EXPECT_EQ(names.size(), record.instances.size()) << ::testing::PrintToString(record.instances);
    EXPECT_EQ(names.count(integerInstance), 1u) << ::testing::PrintToString(record.instances);
    EXPECT_EQ(names.count(charInstance), 1u) << ::testing::PrintToString(record.instances);
    EXPECT_EQ(record.callees[0], record.callees[1]);
    // The arguments inferred from an Integer variable meet the same instance.
    EXPECT_EQ(record.callees[3], record.callees[0]);
    EXPECT_NE(record.callees[0], record.callees[2]);
    EXPECT_EQ(record.callees[0]->name, integerInstance);
    EXPECT_EQ(record.callees[2]->name, charInstance);
    EXPECT_EQ(record.callees[0]->kind, kSymForwardProc);
}

INSTANTIATE_TEST_SUITE_P(Decoder, InstantiatedRoutineCallsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Set") : std::string("Absent");
                         });

}  // namespace
