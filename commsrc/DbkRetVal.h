// The kernels' 32-bit call result: kind (2 bits), kernel-value bit, facility (12 bits), code (16 bits).
#pragma once

#include <cstdint>

#include "DbkAssert.h"

using DbkResult = uint32_t;

enum DbkRet_t : uint32_t {
    DbkRet_OK = 0,
    DbkRet_DEFERRED = 1,
    DbkRet_ERR = 3,
};

enum DbkErr_t : uint32_t {
    DbkErr_NO_ERROR = 0,
    DbkErr_PROC_CREATE_ERROR = 1,
    DbkErr_PROC_TERMINATE_ERROR = 2,
    DbkErr_ALREADY_RUNNING = 3,
    DbkErr_INVALID_MEM_ACCESS = 4,
    DbkErr_PROC_NOT_INITIALIZED = 5,
    DbkErr_EVAL_LOAD = 6,
    DbkErr_PROC_INVALID_EXEPATH = 7,
    DbkErr_PROC_INVALID_EXEHDR = 8,
    DbkErr_INVALID_REQUEST = 9,
    DbkErr_PROC_STOPPED = 10,
    DbkErr_EVAL_FAILED = 11,
    DbkErr_MODIFY_FAILED = 12,
    DbkErr_EVAL_CONDITION_FAILED = 13,
    DbkErr_STEPPED_TO_NO_SOURCE = 14,
    DbkErr_STEP_AT_NO_SOURCE = 15,
    DbkErr_INCONSISTENT_IMAGE_LIST = 16,
    DbkErr_EXETYPE_NOT_SUPPORTED = 17,
    DbkErr_PROC_RESTART_NO_PATH = 18,
    DbkErr_INVALID_GETOPT_ARG = 19,
    DbkErr_NESTED_EVALUATION = 20,
    DbkErr_STEP_CANCELED = 21,
    DbkErr_DOSEXE_NOT_SUPPORTED = 22,
    DbkErr_WIN16EXE_NOT_SUPPORTED = 23,
    DbkErr_NO_JAVA_MAIN = 24,
    DbkErr_CANNOT_CONNECT = 25,
    DbkErr_NOT_CONNECTED = 26,
    DbkErr_HOST_DISCONNECTED = 27,
    DbkErr_NO_MULTIPROC = 28,
    DbkErr_REMOTE_MISMATCH = 29,
    DbkErr_TRUNCATED = 30,
    DbkErr_INVALID_BREAKPOINT = 31,
    DbkErr_CANNOT_SPAWN_LAUNCHER = 32,
    DbkErr_CANNOT_ATTACH_ASPNET = 33,
    DbkErr_THREAD_INVALID_FREEZE_THAW = 34,
    DbkErr_EVAL_IN_FROZEN_THREAD = 35,
    DbkErr_UNKNOWN = 36,
};

class DbkRetVal {
public:
    enum HrFields : uint32_t {
        SEV_MASK = 0xC0000000u,
        CUST_MASK = 0x20000000u,
        ZERO_MASK = 0x10000000u,
        FACILITY_MASK = 0x0FFF0000u,
        CODE_MASK = 0x0000FFFFu,
    };

    DbkResult result;

    DbkRetVal() : result(0) {}
    DbkRetVal(DbkResult r) : result(r) {}
    // An error code; detailed says that a DbkErrInfo record describes the error (facility 1).
    DbkRetVal(DbkErr_t code, bool detailed)
        : result(code == DbkErr_NO_ERROR ? 0 : makeResult(DbkRet_ERR, detailed ? 1 : 0, code)) {}
    // A deferred result carrying the call's number.
    DbkRetVal(DbkRet_t deferred, uint16_t number) : result(0) {
        dbkAssert(deferred == DbkRet_DEFERRED);
        result = makeResult(DbkRet_DEFERRED, 0, number);
    }
    // A bare enum would silently become a raw word; name the intent instead.
    DbkRetVal(DbkErr_t) = delete;
    DbkRetVal(DbkRet_t) = delete;

    static DbkResult makeResult(uint32_t sev, bool cust, uint32_t fac, uint32_t code) {
        dbkAssert((sev & 0x3) == sev);
        dbkAssert((fac & 0xfff) == fac);
        dbkAssert((code & 0xffff) == code);
        return ((sev & 0x3u) << 30) | (cust ? uint32_t(CUST_MASK) : 0u) | ((fac & 0xfffu) << 16) | (code & 0xffffu);
    }
    static DbkResult makeResult(uint32_t sev, uint32_t fac, uint32_t code) { return makeResult(sev, true, fac, code); }

    uint32_t sevField() const { return (result & SEV_MASK) >> 30; }
    uint32_t custField() const { return (result & CUST_MASK) >> 29; }
    uint32_t facField() const { return (result & FACILITY_MASK) >> 16; }
    uint32_t codeField() const { return result & CODE_MASK; }
    DbkResult hr() const { return result; }
    operator DbkResult() const { return result; }

    bool isDbk() const { return result == 0 || (result & CUST_MASK) != 0; }
    DbkRet_t retTy() const { return DbkRet_t(sevField()); }
    bool isOk() const { return isDbk() && sevField() == DbkRet_OK; }
    bool isErr() const { return sevField() == DbkRet_ERR; }
    bool isDeferred() const { return isDbk() && sevField() == DbkRet_DEFERRED; }
    bool haveDetailedInfo() const { return isDbk() && isErr() && facField() == 1; }
    DbkErr_t errCode() const { return isErr() ? DbkErr_t(codeField()) : DbkErr_NO_ERROR; }
    uint32_t apiCount() const { return isDeferred() ? codeField() : 0; }
};

static_assert(sizeof(DbkRetVal) == 4, "DbkRetVal is exactly one result word");
