#include <gtest/gtest.h>

#include <cstring>

#include "AssertCapture.h"
#include "DbkErrInfo.h"
#include "DbkRetVal.h"
#include "ErrCond.h"

namespace {

TEST(DbkRetVal, ConstructionGivesTheDocumentedWords) {
    struct Case {
        DbkRetVal rv;
        DbkResult word;
    } cases[] = {
        {DbkRetVal(), 0},
        {DbkRetVal(DbkErr_NO_ERROR, true), 0},
        {DbkRetVal(DbkErr_NOT_CONNECTED, false), 0xE000001A},
        {DbkRetVal(DbkErr_NOT_CONNECTED, true), 0xE001001A},
        {DbkRetVal(DbkErr_INVALID_REQUEST, false), 0xE0000009},
        {DbkRetVal(DbkErr_EVAL_FAILED, false), 0xE000000B},
        {DbkRetVal(DbkErr_UNKNOWN, true), 0xE0010024},
        {DbkRetVal(DbkRet_DEFERRED, uint16_t(5)), 0x60000005},
        {DbkRetVal(DbkRet_DEFERRED, uint16_t(0xFFFF)), 0x6000FFFF},
        {DbkRetVal(DbkResult(0x12345678)), 0x12345678},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.rv.hr(), c.word);
        EXPECT_EQ(DbkResult(c.rv), c.word);
    }
}

TEST(DbkRetVal, PredicatesClassifyWords) {
    struct Case {
        DbkResult word;
        bool isDbk, ok, err, deferred, detailed;
        uint32_t errCode, apiCount;
    } cases[] = {
        {0x00000000, true, true, false, false, false, 0, 0},
        {0xE000001A, true, false, true, false, false, 26, 0},
        {0xE001001A, true, false, true, false, true, 26, 0},
        {0x60000005, true, false, false, true, false, 0, 5},
        // A foreign status without the kernel bit is neither OK nor deferred.
        {0x40000005, false, false, false, false, false, 0, 0},
        {0x00000001, false, false, false, false, false, 0, 0},
        // A foreign error still reads as an error, but never as detailed.
        {0xC001001A, false, false, true, false, false, 26, 0},
        {0x20000000, true, true, false, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        DbkRetVal rv(c.word);
        EXPECT_EQ(rv.isDbk(), c.isDbk);
        EXPECT_EQ(rv.isOk(), c.ok);
        EXPECT_EQ(rv.isErr(), c.err);
        EXPECT_EQ(rv.isDeferred(), c.deferred);
        EXPECT_EQ(rv.haveDetailedInfo(), c.detailed);
        EXPECT_EQ(uint32_t(rv.errCode()), c.errCode);
        EXPECT_EQ(rv.apiCount(), c.apiCount);
        EXPECT_EQ(uint32_t(rv.retTy()), c.word >> 30);
    }
}

TEST(DbkRetVal, FieldsAndMasks) {
    DbkRetVal rv(DbkResult(0xE123ABCD));
    EXPECT_EQ(rv.sevField(), 3u);
    EXPECT_EQ(rv.custField(), 1u);
    EXPECT_EQ(rv.facField(), 0x123u);
    EXPECT_EQ(rv.codeField(), 0xABCDu);
    EXPECT_EQ(DbkRetVal::SEV_MASK | DbkRetVal::CUST_MASK | DbkRetVal::ZERO_MASK | DbkRetVal::FACILITY_MASK |
                  DbkRetVal::CODE_MASK,
              0xFFFFFFFFu);
    EXPECT_EQ(DbkRetVal::makeResult(1, false, 0, 7), 0x40000007u);
    EXPECT_EQ(DbkRetVal::makeResult(3, 1, 9), 0xE0010009u);
}

TEST(DbkRetVal, OutOfRangeFieldsAreReported) {
    AssertCapture cap;
    DbkRetVal::makeResult(4, 0, 0);
    DbkRetVal::makeResult(0, 0x1000, 0);
    DbkRetVal::makeResult(0, 0, 0x10000);
    DbkRetVal bad(DbkRet_ERR, uint16_t(1));
    EXPECT_EQ(cap.conditions(), (std::vector<std::string>{"(sev & 0x3) == sev", "(fac & 0xfff) == fac",
                                                          "(code & 0xffff) == code", "deferred == DbkRet_DEFERRED"}));
}

TEST(DbkErrInfo, LayoutMatchesThePointerSize) {
    EXPECT_EQ(DBK_ERR_INFO_SIZE, sizeof(void*) == 4 ? 60 : 80);
    EXPECT_EQ(offsetof(DbkErrInfo, errInfo), sizeof(void*) == 4 ? 20u : 24u);
    EXPECT_EQ(sizeof(DbkProcAddr_t), 16u);
}

class FakeEval : public BusyEvaluator {
public:
    bool busy = true;
    bool isBusy() const override { return busy; }
    void clearBusy() override { busy = false; }
    const char* busyEvalTypeName() const override { return "CONSTANT"; }
};

TEST(ErrCond, StartsOkAndSetOkKeepsNumberAndEvaluator) {
    ErrCond c;
    EXPECT_EQ(c.dbkErrInfoStructSize, DBK_ERR_INFO_SIZE);
    EXPECT_EQ(c.errVal, uint32_t(DbkRet_OK));
    EXPECT_EQ(c.errCode, uint32_t(DbkErr_NO_ERROR));
    EXPECT_EQ(c.errInfoTy, uint32_t(DbkErrInfoTy_NONE));
    EXPECT_EQ(c.errNum, 0);
    EXPECT_EQ(c.busyEval, nullptr);

    FakeEval ev;
    c.errNum = 7;
    c.errVal = DbkRet_ERR;
    c.errCode = DbkErr_EVAL_FAILED;
    c.errInfoTy = DbkErrInfoTy_EVAL_RESULT;
    c.noteEvalBusy(&ev);
    c.setOK();
    EXPECT_EQ(c.errVal, uint32_t(DbkRet_OK));
    EXPECT_EQ(c.errCode, 0u);
    EXPECT_EQ(c.errInfoTy, 0u);
    EXPECT_EQ(c.errNum, 7);
    EXPECT_EQ(c.busyEval, &ev);
}

TEST(ErrCond, DeferredCallsAreNumberedFromTheSessionCounter) {
    uint32_t counter = 0;
    ErrCond a;
    DbkRetVal r1 = a.setDeferred(counter);
    EXPECT_EQ(r1.hr(), 0x60000001u);
    EXPECT_TRUE(r1.isDeferred());
    EXPECT_EQ(a.errNum, 1);
    EXPECT_EQ(a.errVal, uint32_t(DbkRet_DEFERRED));
    // Deferring again keeps the number.
    EXPECT_EQ(a.setDeferred(counter).hr(), 0x60000001u);
    EXPECT_EQ(counter, 1u);

    ErrCond b;
    EXPECT_EQ(b.setDeferred(counter).apiCount(), 2u);

    // Only the low 16 bits reach the word; the record keeps all of the number.
    counter = 65535;
    ErrCond c;
    DbkRetVal r = c.setDeferred(counter);
    EXPECT_EQ(r.hr(), 0x60000000u);
    EXPECT_TRUE(r.isDeferred());
    EXPECT_EQ(c.errNum, 65536);
}

TEST(ErrCond, ClearBusyEvalReleasesTheEvaluator) {
    AssertCapture cap;
    FakeEval ev;
    ErrCond c;
    c.clearBusyEval();  // none recorded: nothing happens
    c.noteEvalBusy(&ev);
    c.clearBusyEval();
    EXPECT_FALSE(ev.busy);
    EXPECT_EQ(c.busyEval, nullptr);
    EXPECT_TRUE(cap.messages.empty());

    c.noteEvalBusy(&ev);  // not busy any more: reported, still cleared
    c.clearBusyEval();
    EXPECT_EQ(cap.conditions(), std::vector<std::string>{"busyEval->isBusy()"});
    EXPECT_EQ(c.busyEval, nullptr);
}

TEST(ErrCond, CopiesWholeIntoAnotherCondition) {
    uint32_t counter = 41;
    FakeEval ev;
    ErrCond handler;
    handler.setDeferred(counter);
    handler.noteEvalBusy(&ev);
    ErrCond last;
    last = handler;
    EXPECT_EQ(last.errNum, 42);
    EXPECT_EQ(last.busyEval, &ev);
    EXPECT_EQ(std::memcmp(static_cast<DbkErrInfo*>(&last), static_cast<DbkErrInfo*>(&handler), sizeof(DbkErrInfo)), 0);
}

}  // namespace
