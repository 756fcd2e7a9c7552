// The kernel's last-error / completion record. It crosses the COM boundary, so its layout is
// fixed: 60 bytes with 32-bit pointers; with 64-bit pointers the same fields in natural alignment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DbkProcAddr.h"
#include "DbkRetVal.h"

struct IDbkInspect;

enum DbkErrInfoTy_t : uint32_t {
    DbkErrInfoTy_NONE = 0,
    DbkErrInfoTy_OS_ERR = 1,
    DbkErrInfoTy_EVAL_RESULT = 2,
    DbkErrInfoTy_MODIFY_RESULT = 3,
    DbkErrInfoTy_EVAL_CONDITION_RESULT = 4,
    DbkErrInfoTy_INSPECT_RESULT = 5,
    DbkErrInfoTy_INSPECT_MEMBER_RESULT = 6,
    DbkErrInfoTy_INSPECT_PROPERTY_RESULT = 7,
    DbkErrInfoTy_INSPECT_CHANGE_PROPERTY_RESULT = 8,
    DbkErrInfoTy_INSPECT_CHANGE_VALUE_RESULT = 9,
};

using InspectItemFlags_t = uint32_t;
using LPSTR_t = char*;  // a kernel-owned, zero-terminated text

struct OsErrInfo_t {
    int32_t osErrNum;
};
struct EvalResultInfo_t {
    int32_t returnCode;
    LPSTR_t exprStr;
    LPSTR_t resultStr;
    int32_t canModify;
    DbkProcAddr_t address;
    int32_t resultSize;
    LPSTR_t typeStr;
};
struct ModifyResultInfo_t {
    int32_t returnCode;
    LPSTR_t exprStr;
    LPSTR_t resultStr;
};
struct EvalConditionResultInfo_t {
    int32_t returnCode;
    LPSTR_t exprStr;
    LPSTR_t errStr;
};
struct InspectResultInfo_t {
    IDbkInspect* insp;
};
struct InspectGetMemberInfo_t {
    int32_t memberRC;
    int32_t memberIndex;
    LPSTR_t memberName;
    LPSTR_t memberType;
    LPSTR_t memberValue;
    DbkProcAddr_t memberAddr;
    InspectItemFlags_t memberFlags;
};
struct InspectGetPropertyInfo_t {
    int32_t memberRC;
    int32_t memberIndex;
    LPSTR_t memberName;
    LPSTR_t memberType;
    LPSTR_t memberValue;
    InspectItemFlags_t memberFlags;
};
struct InspectChangePropertyInfo_t {
    int32_t returnCode;
};
struct InspectChangeValue_t {
    int32_t returnCode;
};

struct DbkErrInfo {
    int32_t dbkErrInfoStructSize;
    uint32_t errVal;     // a DbkRet_t
    uint32_t errCode;    // a DbkErr_t
    uint32_t errInfoTy;  // a DbkErrInfoTy_t
    int32_t errNum;      // deferred-call number of the call this record belongs to, 0 for none
    union {
        OsErrInfo_t osErrInfo;
        EvalResultInfo_t evalResultInfo;
        ModifyResultInfo_t modifyResultInfo;
        EvalConditionResultInfo_t evalConditionResultInfo;
        InspectResultInfo_t inspectResultInfo;
        InspectGetMemberInfo_t inspectGetMemberInfo;
        InspectGetPropertyInfo_t inspectGetPropertyInfo;
        InspectChangePropertyInfo_t inspectChangePropertyInfo;
        InspectChangeValue_t inspectChangeValueInfo;
    } errInfo;
};

constexpr int32_t DBK_ERR_INFO_SIZE = int32_t(sizeof(DbkErrInfo));

static_assert(offsetof(DbkErrInfo, errVal) == 4);
static_assert(offsetof(DbkErrInfo, errCode) == 8);
static_assert(offsetof(DbkErrInfo, errInfoTy) == 12);
static_assert(offsetof(DbkErrInfo, errNum) == 16);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(DbkErrInfo) == 60, "32-bit DbkErrInfo is 60 bytes");
static_assert(offsetof(DbkErrInfo, errInfo) == 20);
static_assert(sizeof(DbkErrInfo::errInfo) == 40);
static_assert(offsetof(EvalResultInfo_t, exprStr) == 4);
static_assert(offsetof(EvalResultInfo_t, resultStr) == 8);
static_assert(offsetof(EvalResultInfo_t, canModify) == 12);
static_assert(offsetof(EvalResultInfo_t, address) == 16);
static_assert(offsetof(EvalResultInfo_t, resultSize) == 32);
static_assert(offsetof(EvalResultInfo_t, typeStr) == 36);
static_assert(offsetof(InspectGetMemberInfo_t, memberName) == 8);
static_assert(offsetof(InspectGetMemberInfo_t, memberAddr) == 20);
static_assert(offsetof(InspectGetMemberInfo_t, memberFlags) == 36);
static_assert(offsetof(InspectGetPropertyInfo_t, memberFlags) == 20);
#else
static_assert(sizeof(void*) == 8);
static_assert(sizeof(DbkErrInfo) == 80, "64-bit DbkErrInfo: natural alignment");
static_assert(offsetof(DbkErrInfo, errInfo) == 24);
static_assert(sizeof(DbkErrInfo::errInfo) == 56);
static_assert(offsetof(EvalResultInfo_t, exprStr) == 8);
static_assert(offsetof(EvalResultInfo_t, address) == 28);
static_assert(offsetof(EvalResultInfo_t, resultSize) == 44);
static_assert(offsetof(EvalResultInfo_t, typeStr) == 48);
static_assert(offsetof(InspectGetMemberInfo_t, memberAddr) == 32);
static_assert(offsetof(InspectGetMemberInfo_t, memberFlags) == 48);
#endif
