// The process's source questions: a position goes to the evaluator that owns its link unit (one
// that no evaluator owns is refused after its assertion); an address's nearest name comes from the
// evaluator of its image, and a number in its place sends the question on to the evaluator
// without debug information.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "NatProcFixtures.h"

namespace {

// Stores up to size of its five code addresses and reports all five; names every address with
// its set text.
class FiveLineCodesEvaluator : public TestEvaluator {
public:
    using TestEvaluator::TestEvaluator;
    int32_t getNearestSymName(const DbkProcAddr_t&, char* buf, int32_t size) override {
        std::snprintf(buf, size_t(size), "%s", name.c_str());
        return int32_t(name.size());
    }
    std::string name;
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

// Addresses in 0x401000-0x401FFF lie in an image with debug information.
class NatSymProc : public NatTestProc {
public:
    using NatTestProc::NatTestProc;
    bool imageEvalTyAt(uint32_t off, DbkEvalTy_t* ty) override {
        if (off < 0x401000 || off >= 0x402000) return false;
        *ty = DbkEval_OSTREL;
        return true;
    }
    IEvaluator* loadEvaluator(DbkEvalTy_t ty) override { return ty == DbkEval_ASM ? asmEval : nullptr; }
    IEvaluator* asmEval = nullptr;
};

class NatSourceQueriesTest : public NatProcSessionTest {
protected:
    void SetUp() override {
        NatProcSessionTest::SetUp();
        proc = new NatSymProc(*session, 1, &procClient);
        eval = new FiveLineCodesEvaluator(proc, DbkEval_OSTREL);
        asmEval = new FiveLineCodesEvaluator(proc, DbkEval_ASM);
        asmEval->name = "asm_sym";
        proc->asmEval = asmEval;
        proc->codePosMap.addLinkUnitMapping(eval, 3, 0x80000001u);
        eval->AddRef();  // the process's list holds its own reference
        proc->evaluators.append(eval);
    }
    void TearDown() override {
        asmEval->Release();
        eval->Release();
        proc->Release();
        NatProcSessionTest::TearDown();
    }
    NatSymProc* proc = nullptr;
    FiveLineCodesEvaluator* eval = nullptr;
    FiveLineCodesEvaluator* asmEval = nullptr;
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
    // A client's number: refused, not asserted.
    EXPECT_TRUE(client.boxes.empty());
}

TEST_F(NatSourceQueriesTest, ANumberForANameIsAskedOfTheEvaluatorWithoutDebugInformation) {
    struct Case {
        const char* fromImage;
        const char* answer;
    } cases[] = {{"0x2A", "asm_sym"}, {"42", "asm_sym"}, {"main", "main"}, {"0", "0"}, {"", "asm_sym"}};
    DbkProcAddr_t addr;
    std::memset(&addr, 0, sizeof addr);
    addr.form = DAF_32;
    addr.u.a32.off = 0x401234;
    for (const Case& c : cases) {
        eval->name = c.fromImage;
        char buf[32] = "untouched";
        int32_t len = -1;
        ASSERT_EQ(proc->getNearestSymName(&addr, buf, sizeof buf, &len), S_OK) << c.fromImage;
        EXPECT_STREQ(buf, c.answer) << c.fromImage;
        EXPECT_EQ(len, int32_t(std::strlen(c.answer))) << c.fromImage;
    }
}

}  // namespace
