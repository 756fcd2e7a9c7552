// The implementation heading of a generic method repeats its type parameters: the instances its
// parameter types make over those repeated parameters are temporary, made for the heading alone,
// and marked so once the heading has matched the method's declaration. The unit's file lists no
// temporary instance: its parameters belong to no declaration the file keeps.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "block_services.h"
#include "compile_fixture.h"
#include "generic_instance_registry.h"
#include "routine_blocks.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"

namespace {

constexpr char kHeadingSystem[] =
    "unit System; interface type TObject = class end; IInterface = interface end; implementation end.";

// The states of the registry's instances of TL`1, in creation order, as routine P is handed over.
std::vector<std::uint8_t>* statesSeen = nullptr;
bool* handedOver = nullptr;

class TemporaryHeadingInstancesTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        savedBlocks = blockServices;
        statesSeen = &states;
        handedOver = &seen;
        blockServices.flushProcBlockTree = [](ProcBlock* root) {
            if (!root || !root->routine || std::strcmp(root->routine->name, "P") != 0) return;
            *handedOver = true;
            for (GenInstRec* r = CurrentGenInstRegistry()->head; r; r = r->next) {
                TypeRecord* generic = r->instance->gen.genericType;
                if (generic && generic->typeSym && std::strcmp(generic->typeSym->name, "TL`1") == 0)
                    statesSeen->push_back(r->state);
            }
        };
        Source("SysInit", "unit SysInit; interface implementation end.");
        Source("System", kHeadingSystem);
    }
    void TearDown() override {
        blockServices = savedBlocks;
        statesSeen = nullptr;
        handedOver = nullptr;
        CompileTest::TearDown();
    }

    BlockServices savedBlocks{};
    std::vector<std::uint8_t> states;
    bool seen = false;
};

TEST_F(TemporaryHeadingInstancesTest, TheHeadingsInstancesOverItsRepeatedParametersAreTemporary) {
    Source("U",
           "unit U; interface type TL<T> = class end;\n"
           "  TC = class function Find<T>(A: TL<T>): T; function Plain(A: TL<Integer>): Integer; end;\n"
           "implementation\n"
           "function TC.Find<T>(A: TL<T>): T; begin end;\n"
           "function TC.Plain(A: TL<Integer>): Integer; begin Result := 0; end;\n"
           "procedure P; begin end;\n"
           "end.");
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << (Messages().empty() ? "" : Messages()[0]);
    ASSERT_TRUE(seen);
    int temporary = 0;
    int other = 0;
    for (std::uint8_t s : states) (s == kGenInstTemporary ? temporary : other)++;
    EXPECT_GE(temporary, 1) << ::testing::PrintToString(states);
    // TL<Integer> of the plain method is no temporary instance.
    EXPECT_GE(other, 1) << ::testing::PrintToString(states);
}

}  // namespace
