// The entry discipline every kernel API method follows: an aborted session answers at once;
// otherwise the call runs under the session's API lock between an entry and an exit trace, and
// any exception inside it ends the call with NOT_CONNECTED.
#pragma once

#include <cstdint>

#include "ComPlatform.h"
#include "DbkRetVal.h"
#include "DbkTrace.h"

class IDbk;

// Held for the length of one API call.
class ApiLock {
public:
    ApiLock(IDbk& session, const char* name, DbkTimingInfo& timing);
    ~ApiLock();
    ApiLock(const ApiLock&) = delete;
    ApiLock& operator=(const ApiLock&) = delete;

private:
    IDbk& sess;
    const char* name;
    DbkTimingTimer timer;
    bool locked;  // false on the session's evaluation thread, which does not take the lock
};

constexpr uint32_t DBK_NOT_CONNECTED = 0xE000001Au;

// True when the session is gone or aborted: the call answers NOT_CONNECTED untraced.
bool apiSessionAborted(const IDbk* session);
// Writes "api aborted by exception" and answers NOT_CONNECTED.
HRESULT apiAbortedByException();

// DBK_API_ENTER(session expression, "Class::method") ... DBK_API_LEAVE around a method body
// that returns on every path.
#define DBK_API_ENTER(sessionExpr, traceName)                              \
    IDbk* const apiSession_ = (sessionExpr);                               \
    if (apiSessionAborted(apiSession_)) return HRESULT(DBK_NOT_CONNECTED); \
    static DbkTimingInfo apiTiming_(traceName, __FILE__, __LINE__);        \
    try {                                                                  \
        ApiLock apiLock_(*apiSession_, traceName, apiTiming_);

#define DBK_API_LEAVE                   \
    }                                   \
    catch (...) {                       \
        return apiAbortedByException(); \
    }

// Reports a call of a stub that has no API guard. The report may end in the exception that
// ends API calls; it does not leave the stub: the answer is false then, else true.
bool dbkStubAssert(const char* text, const char* file, int line);
#define DBK_STUB_ASSERT(text) dbkStubAssert(text, __FILE__, __LINE__)
// A slot a kernel does not implement: the assertion report, then the fixed answer 3 (the call ends
// with NOT_CONNECTED when the report ended it).
#define DBK_NOT_IMPLEMENTED_SLOT(text) (DBK_STUB_ASSERT(text) ? HRESULT(3) : HRESULT(DBK_NOT_CONNECTED))

// The answer of an entry a client may call that this kernel does not offer: an error the client can
// read, no assertion report, and the session goes on.
inline HRESULT dbkNotOffered() { return HRESULT(DbkRetVal(DbkErr_INVALID_REQUEST, false).hr()); }

// The exception the session's message routine raises to end the current API call.
struct DbkTerminatingException {
    uint32_t code;
};
constexpr uint32_t DBK_TERMINATING_EXCEPTION_CODE = 0xFBBF;
