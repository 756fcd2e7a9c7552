// The trace lines of internal debug events.
#include "DbgEvent.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "NatNames.h"

namespace {

struct NatCodeName {
    uint32_t code;
    const char* name;
};

// Searched linearly; the last row names every code the others do not.
const NatCodeName natOsEventNames[] = {
    {1, "EXCEPTION_DEBUG_EVENT"},   {2, "CREATE_THREAD_DEBUG_EVENT"}, {3, "CREATE_PROCESS_DEBUG_EVENT"},
    {4, "EXIT_THREAD_DEBUG_EVENT"}, {5, "EXIT_PROCESS_DEBUG_EVENT"},  {6, "LOAD_DLL_DEBUG_EVENT"},
    {7, "UNLOAD_DLL_DEBUG_EVENT"},  {8, "OUTPUT_DEBUG_STRING_EVENT"}, {9, "RIP_EVENT"},
    {0, "UNKNOWN_EVENT"},
};
const NatCodeName natJavaEventNames[] = {
    {0, "JavaEv_ODS"},       {1, "JavaEv_BKPT"},        {2, "JavaEv_XCEPT"},        {3, "JavaEv_THREAD_EXIT"},
    {4, "JavaEv_PROC_EXIT"}, {5, "JavaEv_CLASS_DELTA"}, {6, "JavaEv_THREAD_DELTA"}, {0, "UNKNOWN_EVENT"},
};

template <size_t N>
const char* natFindName(const NatCodeName (&table)[N], uint32_t code) {
    // No key is stored in the table: threads trace events side by side.
    size_t i = 0;
    while (i < N - 1 && table[i].code != code) ++i;
    return table[i].name;
}

// Exceptions whose line is their name and address.
const NatCodeName natAddressedExceptions[] = {
    {0x80000003u, "BREAKPOINT exception"},
    {0x80000004u, "EXCEPTION_SINGLE_STEP"},
    {0x80000002u, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {0xC000008Cu, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008Du, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {0xC000008Eu, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {0xC000008Fu, "EXCEPTION_FLT_INEXACT_RESULT"},
    {0xC0000090u, "EXCEPTION_FLT_INVALID_OPERATION"},
    {0xC0000091u, "EXCEPTION_FLT_OVERFLOW"},
    {0xC0000092u, "EXCEPTION_FLT_STACK_CHECK"},
    {0xC0000093u, "EXCEPTION_FLT_UNDERFLOW"},
    {0xC0000094u, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {0xC0000095u, "EXCEPTION_INT_OVERFLOW"},
    {0xC0000096u, "EXCEPTION_PRIV_INSTRUCTION"},
    {0xC0000025u, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {0x40010005u, "DBG_CONTROL_C"},
};

void natTraceException(const kvn::DbgEvent& ev) {
    const uint32_t code = ev.exceptionCode;
    if (code == 0xC0000005u) {
        const char* kind = ev.accessKind == 0 ? "read" : ev.accessKind == 1 ? "write" : "other";
        dbkOds(DbkODS_DBKEVENT, "EXCEPTION_ACCESS_VIOLATION at 0x%x: %s of 0x%x", unsigned(ev.exceptionAddress), kind,
               unsigned(ev.accessAddress));
        return;
    }
    if (code == 0x40000005u) {
        dbkOds(DbkODS_DBKEVENT, "EXCEPTION_STATUS_VDM_EVENT");
        return;
    }
    for (const NatCodeName& e : natAddressedExceptions) {
        if (e.code != code) continue;
        dbkOds(DbkODS_DBKEVENT, "%s at 0x%x", e.name, unsigned(ev.exceptionAddress));
        return;
    }
    dbkOds(DbkODS_DBKEVENT, "UNKNOWN exception code 0x%x", unsigned(code));
}

}  // namespace

namespace kvn {

void DbgEvent::traceEvent(const DbgEvent& ev) {
    if (!dbkDebugEnabled) return;
    char num[32];
    Formatter nf(num, int(sizeof num));
    nf.format("EV num %d", int(ev.evNum));
    switch (ev.group) {
        case WIN32_EV:
            dbkOds(DbkODS_DBKEVENT, "%s %s(%d) pId 0x%x tId 0x%x", num, natFindName(natOsEventNames, ev.code),
                   int(ev.code), unsigned(ev.pid), unsigned(ev.tid));
            if (ev.code == 1) natTraceException(ev);
            break;
        case REDUCE:
            dbkOds(DbkODS_DBKEVENT, "%s REDUCE old 0x%x new 0x%x", num, unsigned(ev.oldValue), unsigned(ev.newValue));
            break;
        case ADVANCE: dbkOds(DbkODS_DBKEVENT, "%s ADVANCE evh 0x%x", num, unsigned(uintptr_t(ev.handler))); break;
        case JAVA:
            dbkOds(DbkODS_DBKEVENT, "%s ty (0x%x)%s ospid 0x%x ostid 0x%x", num, unsigned(ev.code),
                   natFindName(natJavaEventNames, ev.code), unsigned(ev.pid), unsigned(ev.tid));
            break;
        case ORB:
            dbkOds(DbkODS_DBKEVENT, "%s %s(%d) pId 0x%x tId 0x%x", num, orbEvTyStr(int(ev.code)), int(ev.code),
                   unsigned(ev.pid), unsigned(ev.tid));
            break;
        default: dbkAssertFct("DbgEvent::traceEvent : unknown event type", __FILE__, __LINE__); break;
    }
}

}  // namespace kvn
