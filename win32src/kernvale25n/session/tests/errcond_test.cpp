// The last-error record's setters: which results are errors, with which code and record type.
#include <gtest/gtest.h>

#include "NatErrCond.h"

namespace {

struct NatSetterCase {
    const char* name;
    void (*set)(ErrCond&, int32_t rc);
    int32_t rc;
    uint32_t errVal, errCode, type;
};

void natSetEval(ErrCond& ec, int32_t rc) { kvn::setEvalResult(ec, rc, nullptr, nullptr, 1, 0x401000, 4, nullptr); }
void natSetModify(ErrCond& ec, int32_t rc) { kvn::setModifyResult(ec, rc, nullptr, nullptr); }
void natSetCondition(ErrCond& ec, int32_t rc) { kvn::setConditionResult(ec, rc, nullptr, nullptr); }
void natSetInspect(ErrCond& ec, int32_t) { kvn::setInspectResult(ec, nullptr); }
void natSetMember(ErrCond& ec, int32_t rc) {
    InspectGetMemberInfo_t m{};
    m.memberRC = rc;
    kvn::setMemberResult(ec, m);
}
void natSetProperty(ErrCond& ec, int32_t rc) {
    InspectGetPropertyInfo_t p{};
    p.memberRC = rc;
    kvn::setPropertyResult(ec, p);
}

TEST(NatErrCond, ResultsSayWhetherTheyAreErrors) {
    const uint32_t ok = DbkRet_OK, err = DbkRet_ERR;
    const NatSetterCase cases[] = {
        {"eval ok", natSetEval, 0, ok, 0, DbkErrInfoTy_EVAL_RESULT},
        {"eval failed", natSetEval, 3, err, DbkErr_EVAL_FAILED, DbkErrInfoTy_EVAL_RESULT},
        {"modify failed", natSetModify, 1, err, DbkErr_MODIFY_FAILED, DbkErrInfoTy_MODIFY_RESULT},
        {"condition true", natSetCondition, -1, ok, 0, DbkErrInfoTy_EVAL_CONDITION_RESULT},
        {"condition false", natSetCondition, 0, ok, 0, DbkErrInfoTy_EVAL_CONDITION_RESULT},
        {"condition failed", natSetCondition, 1, err, DbkErr_EVAL_CONDITION_FAILED, DbkErrInfoTy_EVAL_CONDITION_RESULT},
        {"inspect", natSetInspect, 5, ok, 0, DbkErrInfoTy_INSPECT_RESULT},
        {"member failed", natSetMember, 2, err, DbkErr_EVAL_FAILED, DbkErrInfoTy_INSPECT_MEMBER_RESULT},
        {"property failed", natSetProperty, 2, err, DbkErr_EVAL_FAILED, 7},
        {"property change failed", kvn::setPropertyChangeResult, 1, err, DbkErr_EVAL_FAILED, 8},
        {"value change ok", kvn::setValueChangeResult, 0, ok, 0, 9},
        {"value change failed", kvn::setValueChangeResult, 1, err, DbkErr_EVAL_FAILED, 9},
    };
    for (const NatSetterCase& c : cases) {
        ErrCond ec;
        kvn::setErr(ec, DbkErr_INVALID_REQUEST);  // whatever was there before
        c.set(ec, c.rc);
        EXPECT_EQ(ec.errVal, c.errVal) << c.name;
        EXPECT_EQ(ec.errCode, c.errCode) << c.name;
        EXPECT_EQ(ec.errInfoTy, c.type) << c.name;
        EXPECT_EQ(ec.dbkErrInfoStructSize, DBK_ERR_INFO_SIZE) << c.name;
    }
}

TEST(NatErrCond, EvaluationResultKeepsItsAddressAsA32BitForm) {
    ErrCond ec;
    char expr[] = "x", result[] = "5", type[] = "Integer";
    kvn::setEvalResult(ec, 0, expr, result, 1, 0x401000, 4, type);
    const EvalResultInfo_t& r = ec.errInfo.evalResultInfo;
    EXPECT_EQ(r.exprStr, expr);
    EXPECT_EQ(r.resultStr, result);
    EXPECT_EQ(r.typeStr, type);
    EXPECT_EQ(r.canModify, 1);
    EXPECT_EQ(r.address.form, uint32_t(DAF_32));
    EXPECT_EQ(r.address.u.a32.off, 0x401000u);
    EXPECT_EQ(r.resultSize, 4);
}

TEST(NatErrCond, PlainAndOsErrors) {
    ErrCond ec;
    kvn::setErr(ec, DbkErr_INVALID_REQUEST);
    EXPECT_EQ(ec.errVal, uint32_t(DbkRet_ERR));
    EXPECT_EQ(ec.errCode, uint32_t(DbkErr_INVALID_REQUEST));
    EXPECT_EQ(ec.errInfoTy, uint32_t(DbkErrInfoTy_NONE));
    ec.errNum = 4;
    EXPECT_EQ(kvn::setOSErrCode(ec, 5, 32), 0xE0010005u);
    EXPECT_EQ(ec.errInfoTy, uint32_t(DbkErrInfoTy_OS_ERR));
    EXPECT_EQ(ec.errNum, 0);
    EXPECT_EQ(ec.errInfo.osErrInfo.osErrNum, 32);
    EXPECT_EQ(kvn::setOSErrCode(ec, 0, 32), 0u);
}

}  // namespace
