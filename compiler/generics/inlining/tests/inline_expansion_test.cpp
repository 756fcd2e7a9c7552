// Whole compiles through the library's start: the trees handed to code generation show each
// expanded call.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "block_services.h"
#include "compile_fixture.h"
#include "decoding_fixture.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "unit.h"

namespace {

std::map<std::string, std::string>* ieTrees = nullptr;
void (*ieGenBody)(Node*, Symbol*, std::uint8_t) = nullptr;

class InlineExpansionTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        ieTrees = &trees;
        ieGenBody = blockServices.genBody;
        // The tree each block hands to code generation, by its routine (the main block as "main").
        blockServices.genBody = [](Node* tree, Symbol* routine, std::uint8_t kind) {
            (*ieTrees)[routine ? routine->name : "main"] = BdDump(tree);
            if (ieGenBody) ieGenBody(tree, routine, kind);
        };
    }
    void TearDown() override {
        ieTrees = nullptr;
        CompileTest::TearDown();
    }
    UnitRecord* CompileSource(const char* name, const std::string& text) {
        AddRuntimeUnits();
        Source("System", BdSystemSource());
        Source(name, text);
        return Compile(name);
    }
    std::string Tree(const char* routine) const {
        auto it = trees.find(routine);
        return it == trees.end() ? std::string("none") : it->second;
    }
    std::map<std::string, std::string> trees;
};

const char kCallers[] =
    "unit U; interface implementation\n"
    "function Next(A: Integer): Integer; inline;\nbegin\n  Result := A + 1;\nend;\n"
    "procedure Bump(var V: Integer; A: Integer); inline;\nbegin\n  V := A;\nend;\n"
    "procedure Caller;\nvar X, Y: Integer;\nbegin\n  Y := Next(X);\n  Bump(Y, X);\nend;\nend.";

// The modes: "on" and "auto" replace both calls by the bodies, "off" keeps the calls.
TEST_F(InlineExpansionTest, CallsOfInlineRoutinesBecomeTheirBodiesUnlessInliningIsOff) {
    struct Case {
        const char* directive;
        const char* tree;
    };
    const Case cases[] = {
        // Next's result, assigned once at its end, is the value X + 1 (retyped to Integer): no result
        // temporary is left; Bump's V is Y itself and A is X.
        {"", "(177 (35 Y (29 +0 (42 X (28 #1)))) (35 Y X))"},
        {"{$INLINE AUTO}", "(177 (35 Y (29 +0 (42 X (28 #1)))) (35 Y X))"},
        {"{$INLINE OFF}", "(177 (35 Y (173 Next X)) (173 Bump (33 Y) X))"},
    };
    for (const Case& c : cases) {
        ReleaseCompiledUnits();
        host.messages.clear();
        trees.clear();
        ASSERT_NE(CompileSource("U", std::string(c.directive) + kCallers), nullptr) << c.directive;
        for (const std::string& m : Messages()) ADD_FAILURE() << m;
        EXPECT_EQ(Tree("Caller"), c.tree) << c.directive;
    }
}

}  // namespace
