// The process's source questions: a position goes to the evaluator that owns its link unit; one
// that no evaluator owns is refused after its assertion.
#include <gtest/gtest.h>

#include <cstring>

#include "NatProcFixtures.h"

namespace {

// Stores up to size of its five code addresses and reports all five.
class FiveLineCodesEvaluator : public TestEvaluator {
public:
    using TestEvaluator::TestEvaluator;
    int32_t findLineCodes(const CodePos& cp, DbkProcAddr_t* addrs, int32_t size, int32_t) override {
        asked = cp;
        for (int32_t i = 0; i < 5 && i < size; ++i) {
            addrs[i].form = DAF_32;
            addrs[i].u.a32.off = 0x401000u + uint32_t(i) * 0x10;
        }
        return 5;
    }
    CodePos asked{};
};

class NatSourceQueriesTest : public NatProcSessionTest {
protected:
    void SetUp() override {
        NatProcSessionTest::SetUp();
        proc = new NatTestProc(*session, 1, &procClient);
        eval = new FiveLineCodesEvaluator(proc, DbkEval_OSTREL);
        proc->codePosMap.addLinkUnitMapping(eval, 3, 0x80000001u);
    }
    void TearDown() override {
        eval->Release();
        proc->Release();
        NatProcSessionTest::TearDown();
    }
    NatTestProc* proc = nullptr;
    FiveLineCodesEvaluator* eval = nullptr;
};

TEST_F(NatSourceQueriesTest, LineCodesComeFromThePositionsEvaluator) {
    DbkProcAddr_t room[3];
    std::memset(room, 0x5A, sizeof room);
    int32_t n = -1;
    ASSERT_EQ(proc->findLineCodes(CodePos{2, 17, 0x80000001u}, room, 2, &n), S_OK);
    EXPECT_EQ(n, 5) << "what the evaluator found, beyond the room";
    EXPECT_EQ(room[1].u.a32.off, 0x401010u);
    EXPECT_EQ(room[2].form, 0x5A5A5A5Au) << "nothing past the room";
    EXPECT_EQ(eval->asked.symtab_no, 3u) << "in the evaluator's own numbering";
    EXPECT_EQ(eval->asked.line_no, 17u);
    EXPECT_TRUE(client.boxes.empty());
}

TEST_F(NatSourceQueriesTest, APositionNoEvaluatorOwnsIsRefusedWithNoAddresses) {
    DbkProcAddr_t room[2];
    std::memset(room, 0x5A, sizeof room);
    int32_t n = -1;
    EXPECT_EQ(proc->findLineCodes(CodePos{2, 17, 0x80000077u}, room, 2, &n), HRESULT(0xE0000009u));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(room[0].form, 0x5A5A5A5Au);
    ASSERT_EQ(client.boxes.size(), 1u) << "one assertion";
}

}  // namespace
