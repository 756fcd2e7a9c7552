// Internal debug events: their codes and families, and the base every back end's event derives from.
#pragma once

#include <cstdint>

#include "DbkList.h"

class IProc;
class IThread;

// The codes 0 to 3 are shared; each build appends its back end's codes, and the number of codes
// sizes the manager's registration table. The Win64 kernel builds these sources with
// DBK_WIN64_EVENTS defined.
enum DbgEv_t : uint32_t {
    DbgEv_NONE = 0,
    DbgEv_EXEC_RANGE_BKPT = 1,
    DbgEv_EXEC_BKPT = 2,
    DbgEv_HNDLR_COMPLETION = 3,
#ifdef DBK_WIN64_EVENTS
    DbgEv_WIN64_PROC_START = 4,
    DbgEv_WIN64_PROC_END = 5,
    DbgEv_WIN64_THREAD_END = 6,
    DbgEv_WIN64_SIGNAL = 7,
    DbgEv_WIN64_THREAD_INSTR_STEP = 8,
    DbgEv_WIN64_HW_BKPT = 9,
    DbgEv_WIN64_ACCESS_FAULT = 10,
    DbgEv_WIN64_SYSCALL = 11,
    DbgEv_WIN64_THREAD_AT_SOURCE = 12,
    DbgEv_WIN64_WAIT_TIMEOUT = 13,
    DbgEv_WIN64_OS_EVENT = 14,
    DbgEv_LAST = 14,
#else
    DbgEv_WMC_PROC_START = 4,
    DbgEv_WMC_PROC_END = 5,
    DbgEv_WMC_THREAD_START = 6,
    DbgEv_WMC_THREAD_END = 7,
    DbgEv_WMC_THREAD_INSTR_STEP = 8,
    DbgEv_WMC_THREAD_AT_SOURCE = 9,
    DbgEv_WMC_CREATE_APP_DOMAIN = 10,
    DbgEv_WMC_LOAD_ASSEMBLY = 11,
    DbgEv_WMC_UNLOAD_ASSEMBLY = 12,
    DbgEv_WMC_LOAD_MODULE = 13,
    DbgEv_WMC_UNLOAD_MODULE = 14,
    DbgEv_WMC_STOP_COMPLETED = 15,
    DbgEv_WMC_THREAD_INSTR_STEP_COMPLETED = 16,
    DbgEv_WMC_EXCEPTION = 17,
    DbgEv_WMC_FEVAL_DONE = 18,
    DbgEv_WMC_THREAD_LOG_EVENT = 19,
    DbgEv_WMC_EXIT_APP_DOMAIN = 20,
    DbgEv_WMC_BROWSER_EXIT = 21,
    DbgEv_WMC_BREAK_OP = 22,
    DbgEv_WMC_CLASS_DELTA = 23,
    DbgEv_WMC_THREAD_MDA_NOTIFY = 24,
    DbgEv_WMC_NAME_CHANGE = 25,
    DbgEv_LAST = 25,
#endif
};

// One registration list per code.
constexpr int dbgEvCount = int(DbgEv_LAST) + 1;

enum DbgEvGroupTy_t : uint32_t {
    DbgEvGroupTy_NONE = 0,
    DbgEvGroupTy_LINUX = 1,
    DbgEvGroupTy_WIN32 = 2,
    DbgEvGroupTy_OSX = 4,
    DbgEvGroupTy_ORB = 8,
    DbgEvGroupTy_WIN64 = 16,
};

class DbgEvent : public ListLink {
public:
    static uint32_t eventNum;

    DbgEvent() = default;
    ~DbgEvent() override = default;
    virtual DbgEvGroupTy_t evGroupType() = 0;

    int32_t nMatches() const { return _nMatches; }
    void matched() { ++_nMatches; }
    bool internal() const { return _internal; }
    void markInternal() { _internal = true; }
    IThread* threadOf() const { return iThread; }
    void threadOf(IThread* t) { iThread = t; }
    IProc* procOf() const { return iProc; }
    void procOf(IProc* p) { iProc = p; }

    IThread* iThread = nullptr;
    IProc* iProc = nullptr;
    int32_t _nMatches = 0;
    bool _internal = false;
    DbgEv_t eventCode = DbgEv_NONE;
};
