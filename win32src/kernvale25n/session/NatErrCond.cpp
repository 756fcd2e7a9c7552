#include "NatErrCond.h"

#include <cstring>

#include "DbkAssert.h"

namespace {

// The kind and code of a result: an error with code when it failed, else OK.
void natResult(ErrCond& ec, DbkErrInfoTy_t type, bool failed, uint32_t code) {
    ec.dbkErrInfoStructSize = DBK_ERR_INFO_SIZE;
    ec.errVal = failed ? DbkRet_ERR : DbkRet_OK;
    ec.errCode = failed ? code : DbkErr_NO_ERROR;
    ec.errInfoTy = type;
    std::memset(&ec.errInfo, 0, sizeof ec.errInfo);
}

}  // namespace

namespace kvn {

void setErr(ErrCond& ec, uint32_t code) {
    ec.dbkErrInfoStructSize = DBK_ERR_INFO_SIZE;
    ec.errVal = DbkRet_ERR;
    ec.errCode = code;
    ec.errInfoTy = DbkErrInfoTy_NONE;
}

uint32_t setOSErrCode(ErrCond& ec, uint32_t code, int32_t osErr) {
    dbkAssert(code <= 0xFFFF);
    ec.dbkErrInfoStructSize = DBK_ERR_INFO_SIZE;
    ec.errVal = DbkRet_ERR;
    ec.errCode = code;
    ec.errInfoTy = DbkErrInfoTy_OS_ERR;
    ec.errNum = 0;
    ec.errInfo.osErrInfo.osErrNum = osErr;
    return code == 0 ? 0 : 0xE0010000u + (code & 0xFFFF);
}

void setEvalResult(ErrCond& ec, int32_t returnCode, char* expr, char* result, int32_t canModify, uint32_t address,
                   int32_t size, char* type) {
    natResult(ec, DbkErrInfoTy_EVAL_RESULT, returnCode != 0, DbkErr_EVAL_FAILED);
    EvalResultInfo_t& r = ec.errInfo.evalResultInfo;
    r.returnCode = returnCode;
    r.exprStr = expr;
    r.resultStr = result;
    r.canModify = canModify;
    r.address.form = DAF_32;
    r.address.u.a32.off = address;
    r.resultSize = size;
    r.typeStr = type;
}

void setModifyResult(ErrCond& ec, int32_t returnCode, char* expr, char* result) {
    natResult(ec, DbkErrInfoTy_MODIFY_RESULT, returnCode != 0, DbkErr_MODIFY_FAILED);
    ec.errInfo.modifyResultInfo = ModifyResultInfo_t{returnCode, expr, result};
}

void setConditionResult(ErrCond& ec, int32_t returnCode, char* expr, char* errText) {
    natResult(ec, DbkErrInfoTy_EVAL_CONDITION_RESULT, returnCode != 0 && returnCode != -1,
              DbkErr_EVAL_CONDITION_FAILED);
    ec.errInfo.evalConditionResultInfo = EvalConditionResultInfo_t{returnCode, expr, errText};
}

void setInspectResult(ErrCond& ec, IDbkInspect* inspector) {
    natResult(ec, DbkErrInfoTy_INSPECT_RESULT, false, 0);
    ec.errInfo.inspectResultInfo.insp = inspector;
}

void setMemberResult(ErrCond& ec, const InspectGetMemberInfo_t& member) {
    natResult(ec, DbkErrInfoTy_INSPECT_MEMBER_RESULT, member.memberRC != 0, DbkErr_EVAL_FAILED);
    ec.errInfo.inspectGetMemberInfo = member;
}

void setPropertyResult(ErrCond& ec, const InspectGetPropertyInfo_t& property) {
    natResult(ec, DbkErrInfoTy_INSPECT_PROPERTY_RESULT, property.memberRC != 0, DbkErr_EVAL_FAILED);
    ec.errInfo.inspectGetPropertyInfo = property;
}

void setPropertyChangeResult(ErrCond& ec, int32_t returnCode) {
    natResult(ec, DbkErrInfoTy_INSPECT_CHANGE_PROPERTY_RESULT, returnCode != 0, DbkErr_EVAL_FAILED);
    ec.errInfo.inspectChangePropertyInfo.returnCode = returnCode;
}

void setValueChangeResult(ErrCond& ec, int32_t returnCode) {
    natResult(ec, DbkErrInfoTy_INSPECT_CHANGE_VALUE_RESULT, returnCode != 0, DbkErr_EVAL_FAILED);
    ec.errInfo.inspectChangeValueInfo.returnCode = returnCode;
}

}  // namespace kvn
