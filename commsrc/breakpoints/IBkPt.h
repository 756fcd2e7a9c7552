// What every user breakpoint object has: enabling, options and the verified/unverified
// bookkeeping that moves it between its process's two breakpoint lists and remembers that the
// client must be told.
#pragma once

#include <cstdint>

#include "DbkInterfaces.h"
#include "DbkList.h"
#include "DbkRetVal.h"

class IDbk;
class ILinkUnit;
class IProc;
class ProcBreakpoints;

class IBkPt : public ListLink {
public:
    IBkPt(ProcBreakpoints* owner, IDbkBkPtClntOps* callBacks);
    ~IBkPt() override;
    IBkPt(const IBkPt&) = delete;
    IBkPt& operator=(const IBkPt&) = delete;

    // Binding to the debuggee is the back end's.
    virtual void verify() = 0;
    virtual void unVerify() = 0;
    // A link unit was added or removed. The answer tells whether the breakpoint stays bound: the
    // native kernel's pass unbinds the others after its verification pass; the other kernels' passes
    // leave the unbinding to the breakpoint. The base unbinds (in the native kernel: on an unload).
    virtual bool reVerify(ILinkUnit* lu, bool wasAdded);
    virtual void print();

    // Moves the object to the verified or the unverified list and notes the change for the client.
    void markVerified(bool v);
    void setEnabled(bool on);
    // The breakpoint cannot be bound at all; the client is told.
    void markInvalid() {
        _isInvalid = true;
        _needNtfy = true;
    }
    // The list move that ends every verify and unVerify: the object goes to the list its
    // verified flag names; a class that keeps its state word (source breakpoints) calls it in place
    // of markVerified.
    void listByVerified();
    // Takes the object off its process's list when it is released.
    void unList();
    // What a breakpoint's release does before its object goes: unbound, off its process's list and
    // the client's callbacks given back.
    void releaseBkPt();
    bool bkPtIsVerified() const { return _isVerified; }
    // The process is gone: the object stays alive for its client but belongs to nothing.
    void detach();
    IDbk* session() const;

    // The bodies of the interface methods every breakpoint class shares.
    void getFlagsBody(DbkBkPtState_t* st, int32_t* opts) const;
    void setOptBody(DbkBkPtOpts_t o) { _optsMask |= int32_t(o); }

    bool _isVerified = false;
    bool _isInvalid = false;
    bool _needNtfy = false;  // the verification state changed and the client has not been told
    DbkBkPtState_t state = DbkBkPtState_UNVERIFIED;
    int32_t _optsMask = 0;
    bool isEnabled = true;
    IProc* iProc;
    IDbkBkPtClntOps* callBacks;  // held with a reference
    ProcBreakpoints* owner;
};

// Access kind as the traces name it.
const char* bkPtAccessName(DbkMemAcc_t acc);

// The IDbkBkPt methods of a breakpoint class: the flags and options under the API discipline
// with the class's own trace names, the condition methods without a lock. The Win64 kernel's build
// (DBK_WIN64_BKPTS) evaluates no conditions: there they are the assertion report and the answer 3.
#define DBK_BKPT_COMMON_METHODS_DECL                                                    \
    HRESULT DBK_CALL getFlags(DbkBkPtState_t* stateArg, int32_t* optsMaskArg) override; \
    HRESULT DBK_CALL setOpt(DbkBkPtOpts_t opt) override;                                \
    HRESULT DBK_CALL setEnable(BOOL onOff) override;                                    \
    HRESULT DBK_CALL isVerified(BOOL* result) override;                                 \
    HRESULT DBK_CALL isInvalid(BOOL* result) override;

#if defined(DBK_WIN64_BKPTS)
#define DBK_BKPT_METHODS_DECL                      \
    DBK_BKPT_COMMON_METHODS_DECL                   \
    HRESULT DBK_CALL setCondition(LPSTR) override; \
    HRESULT DBK_CALL conditionResult(int32_t* result, LPSTR, uint32_t) override;
// Conditions are the evaluator's, which this kernel's breakpoints do not carry: a client asking
// for one gets an error it can read, and its session goes on.
#define DBK_BKPT_CONDITION_METHODS_DEF(Cls)                               \
    HRESULT DBK_CALL Cls::setCondition(LPSTR) { return dbkNotOffered(); } \
    HRESULT DBK_CALL Cls::conditionResult(int32_t*, LPSTR, uint32_t) { return dbkNotOffered(); }
#elif defined(DBK_NATIVE_BKPTS)
#define DBK_BKPT_METHODS_DECL                      \
    DBK_BKPT_COMMON_METHODS_DECL                   \
    HRESULT DBK_CALL setCondition(LPSTR) override; \
    HRESULT DBK_CALL conditionResult(int32_t* result, LPSTR, uint32_t) override;
// The native kernel's breakpoints take no condition: both methods refuse as an invalid request,
// and the result word says "true" (a source breakpoint's own methods differ).
#define DBK_BKPT_CONDITION_METHODS_DEF(Cls)                                   \
    HRESULT DBK_CALL Cls::setCondition(LPSTR) {                               \
        DBK_API_ENTER(session(), #Cls "::setCondition");                      \
        return HRESULT(0xE0000000u | DbkErr_INVALID_REQUEST);                 \
        DBK_API_LEAVE                                                         \
    }                                                                         \
    HRESULT DBK_CALL Cls::conditionResult(int32_t* result, LPSTR, uint32_t) { \
        DBK_API_ENTER(session(), #Cls "::conditionResult");                   \
        if (result) *result = 1;                                              \
        return HRESULT(0xE0000000u | DbkErr_INVALID_REQUEST);                 \
        DBK_API_LEAVE                                                         \
    }
#else
#define DBK_BKPT_METHODS_DECL                                                     \
    DBK_BKPT_COMMON_METHODS_DECL                                                  \
    HRESULT DBK_CALL setCondition(LPSTR) override { return S_OK; }                \
    HRESULT DBK_CALL conditionResult(int32_t* result, LPSTR, uint32_t) override { \
        if (result) *result = -1;                                                 \
        return S_OK;                                                              \
    }
#define DBK_BKPT_CONDITION_METHODS_DEF(Cls)
#endif

#define DBK_BKPT_METHODS_DEF(Cls)                                       \
    DBK_BKPT_CONDITION_METHODS_DEF(Cls)                                 \
    HRESULT DBK_CALL Cls::getFlags(DbkBkPtState_t* st, int32_t* opts) { \
        DBK_API_ENTER(session(), #Cls "::getFlags");                    \
        getFlagsBody(st, opts);                                         \
        return S_OK;                                                    \
        DBK_API_LEAVE                                                   \
    }                                                                   \
    HRESULT DBK_CALL Cls::setOpt(DbkBkPtOpts_t o) {                     \
        DBK_API_ENTER(session(), #Cls "::setOpt");                      \
        setOptBody(o);                                                  \
        return S_OK;                                                    \
        DBK_API_LEAVE                                                   \
    }                                                                   \
    HRESULT DBK_CALL Cls::setEnable(BOOL onOff) {                       \
        DBK_API_ENTER(session(), #Cls "::setEnable");                   \
        setEnabled(onOff != 0);                                         \
        return S_OK;                                                    \
        DBK_API_LEAVE                                                   \
    }                                                                   \
    HRESULT DBK_CALL Cls::isVerified(BOOL* result) {                    \
        DBK_API_ENTER(session(), #Cls "::isVerified");                  \
        if (result) *result = _isVerified ? 1 : 0;                      \
        return S_OK;                                                    \
        DBK_API_LEAVE                                                   \
    }                                                                   \
    HRESULT DBK_CALL Cls::isInvalid(BOOL* result) {                     \
        DBK_API_ENTER(session(), #Cls "::isInvalid");                   \
        if (result) *result = _isInvalid ? 1 : 0;                       \
        return S_OK;                                                    \
        DBK_API_LEAVE                                                   \
    }
