// The scripted kernel's breakpoints of every kind and its source lines. Every call is logged with
// its arguments and answered with a result of its own method (0x31 getFlags ... 0x3F skip), so a
// test sees that the answer it got came from the method it called. setOpt with an action number
// makes the breakpoint call its client inside the request:
//   3001 whenOccurs(0x500, thread 10, preset 9)   3002 whenOccurs without an out parameter
//   3003 onVerified(1, 0)
//   3004 getFn, getLn, getFn again (source breakpoints); the first name is logged after the others
//   3005 getFn and getLn without out parameters (source breakpoints)
//   3006 posts the kernel message 1814 to a window of its own, whose handling makes the
//        occurrence of 3001: the client hears of it when it asks for the held message
#include "ScriptedBreakpoints.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "RefusingKernelObjects.h"
#include "ScriptedLog.h"

namespace {

DbkProcAddr_t addrAt(uint32_t w) {
    DbkProcAddr_t a{};
    std::memcpy(&a, &w, 4);
    return a;
}

// The breakpoint whose occurrence the next message 1814 makes.
struct Occurrence {
    std::function<void()> fire;
};
Occurrence& pendingOccurrence() {
    static Occurrence o;
    return o;
}

LRESULT CALLBACK occurrenceWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == 1814) {
        scriptedLog("occurrence message");
        if (auto fire = std::move(pendingOccurrence().fire)) fire();
        return 0;
    }
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

template <class Bkpt>
void postOccurrence(Bkpt* bkPt) {
    static HWND wnd = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = occurrenceWndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ScriptedKernelOccurrence";
        RegisterClassA(&wc);
        return CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                               nullptr);
    }();
    pendingOccurrence().fire = [bkPt] { bkPt->act(3001); };
    PostMessageA(wnd, 1814, 0, 0);
}

// The breakpoint methods every kind shares, logged under the kind's name; Ops is the client ops
// the kernel was given for the breakpoint.
template <class Base, class Ops>
struct BkPtCommon : Base {
    BkPtCommon(const char* kind, IDbkProc* owner, Ops* ops) : kind(kind), owner(owner), ops(ops) {}
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }  // fixtures live as long as the process

    HRESULT DBK_CALL getFlags(DbkBkPtState_t* state, int32_t* mask) override {
        scriptedLog("%s getFlags", kind);
        *state = DbkBkPtState_UNVERIFIED;
        *mask = 5;
        return getFlagsResult;
    }
    HRESULT DBK_CALL setOpt(DbkBkPtOpts_t opt) override {
        scriptedLog("%s setOpt %u", kind, unsigned(opt));
        act(uint32_t(opt));
        return setOptResult;
    }
    HRESULT DBK_CALL setEnable(BOOL onOff) override {
        scriptedLog("%s setEnable %d", kind, onOff);
        return setEnableResult;
    }
    HRESULT DBK_CALL isVerified(BOOL* result) override {
        scriptedLog("%s isVerified", kind);
        *result = TRUE;
        return isVerifiedResult;
    }
    HRESULT DBK_CALL isInvalid(BOOL* result) override {
        scriptedLog("%s isInvalid", kind);
        *result = TRUE;
        return isInvalidResult;
    }
    HRESULT DBK_CALL setCondition(LPSTR condition) override {
        scriptedLog("%s setCondition [%s]", kind, condition ? condition : "(null)");
        return setConditionResult;
    }
    // The text "x > 5" cut to the buffer, whose first byte tells whether it came cleared.
    HRESULT DBK_CALL conditionResult(int32_t* result, LPSTR buffer, uint32_t size) override {
        scriptedLog("%s conditionResult size=%u buffer=%s", kind, size,
                    !buffer     ? "null"
                    : buffer[0] ? "dirty"
                                : "clear");
        *result = 1;
        if (buffer && size) std::snprintf(buffer, size, "%s", "x > 5");
        return conditionResultResult;
    }

    IDbkThread* thread(DbkThreadId_t id) {
        IDbkThread* t = nullptr;
        owner->getThread(id, &t);
        return t;
    }
    // The calls every breakpoint's client ops carry.
    virtual void act(uint32_t action) {
        DbkProcAddr_t at = addrAt(0x500);
        switch (action) {
            case 3006: postOccurrence(this); break;
            case 3001: {
                DbkShouldStop_t decision = DbkShouldStop_t(9);
                HRESULT r = ops->whenOccurs(&at, thread(10), &decision);
                scriptedLog("%s whenOccurs result=%u decision=%u", kind, unsigned(r), unsigned(decision));
                break;
            }
            case 3002:
                scriptedLog("%s whenOccurs result=%u", kind, unsigned(ops->whenOccurs(&at, thread(10), nullptr)));
                break;
            case 3003: scriptedLog("%s onVerified result=%u", kind, unsigned(ops->onVerified(TRUE, FALSE))); break;
        }
    }

    const char* kind;
    IDbkProc* owner;
    Ops* ops;
};

struct ScriptedAddrBkPt : BkPtCommon<Refusing_IDbkAddrBkPt, IDbkBkPtClntOps> {
    using BkPtCommon::BkPtCommon;
    HRESULT DBK_CALL occurInfo(DbkProcAddr_t* accessAddr, BOOL* wasWrite, BOOL* detailed) override {
        scriptedLog("addr occurInfo");
        *accessAddr = addrAt(0x900);
        *wasWrite = TRUE;
        *detailed = FALSE;
        return occurInfoResult;
    }
};

struct ScriptedHLEvBkPt : BkPtCommon<Refusing_IDbkHLEvBkPt, IDbkBkPtClntOps> {
    using BkPtCommon::BkPtCommon;
    HRESULT DBK_CALL occurInfo(DbkHLEvInfo_t* info) override {
        scriptedLog("hlev occurInfo");
        for (uint32_t i = 0; i < 6; ++i) info->words[i] = 0x100 + i;
        return occurInfoResult;
    }
    HRESULT DBK_CALL eventMessage(LPSTR buffer, uint32_t size) override {
        scriptedLog("hlev eventMessage size=%u buffer=%s", size, !buffer ? "null" : buffer[0] ? "dirty" : "clear");
        if (buffer && size) std::snprintf(buffer, size, "%s", "heap overrun");
        return eventMessageResult;
    }
};

struct ScriptedOrbEvBkPt : BkPtCommon<Refusing_IDbkOrbEvBkPt, IDbkBkPtClntOps> {
    using BkPtCommon::BkPtCommon;
    HRESULT DBK_CALL occurInfo(DbkOrbEvInfo*) override {
        scriptedLog("orbev occurInfo");
        return occurInfoResult;
    }
};

struct ScriptedXEvBkPt : BkPtCommon<Refusing_IDbkXEvBkPt, IDbkBkPtClntOps> {
    using BkPtCommon::BkPtCommon;
    // The thread by the id the process gives it.
    const char* threadName(IDbkThread* t) {
        if (!t) return "null";
        return t == thread(10) ? "10" : t == thread(20) ? "20" : "other";
    }
    HRESULT DBK_CALL occurInfo(IDbkThread* t, DbkXEvInfo_t* info) override {
        scriptedLog("xev occurInfo thread=%s", threadName(t));
        info->evType = DbkXEvBkPt_EXCEPT;
        info->evLang = DbkXEvLang_OSTREL;
        info->evAddr = addrAt(0x700);
        info->evObject = addrAt(0x800);
        info->evTypeName = "EAccessViolation";
        return occurInfoResult;
    }
    HRESULT DBK_CALL clearException(IDbkThread* t) override {
        scriptedLog("xev clearException thread=%s", threadName(t));
        return clearExceptionResult;
    }
    // The worker only keeps the inspector and hands it back, so a token stands for it.
    HRESULT DBK_CALL inspXObj(IDbkThread* t, IDbkInspect** insp) override {
        scriptedLog("xev inspXObj thread=%s", threadName(t));
        static int token = 0;
        *insp = t ? reinterpret_cast<IDbkInspect*>(&token) : nullptr;
        return inspXObjResult;
    }
};

struct ScriptedSrcBkPt : BkPtCommon<Refusing_IDbkSrcBkPt, IDbkSrcBkPtClntOps> {
    using BkPtCommon::BkPtCommon;
    HRESULT DBK_CALL nLocations(int32_t* n) override {
        scriptedLog("src nLocations");
        *n = 1;
        return nLocationsResult;
    }
    // One location, 0x401000.
    HRESULT DBK_CALL getLocs(DbkProcAddr_t* vec, int32_t size, int32_t* n) override {
        scriptedLog("src getLocs max=%d", size);
        if (size > 0) vec[0] = addrAt(0x401000);
        *n = 1;
        return getLocsResult;
    }
    void act(uint32_t action) override {
        switch (action) {
            case 3004: {
                LPSTR first = nullptr, second = nullptr;
                int32_t line = -1;
                HRESULT a = ops->getFn(&first);
                HRESULT b = ops->getLn(&line);
                HRESULT c = ops->getFn(&second);
                scriptedLog("src getFn result=%u getLn result=%u line=%d getFn result=%u first=%s second=%s",
                            unsigned(a), unsigned(b), line, unsigned(c), first ? first : "(null)",
                            second ? second : "(null)");
                break;
            }
            case 3005: {
                HRESULT a = ops->getFn(nullptr);
                HRESULT b = ops->getLn(nullptr);
                scriptedLog("src unasked getFn result=%u getLn result=%u", unsigned(a), unsigned(b));
                break;
            }
            default: BkPtCommon::act(action);
        }
    }
};

// The lines 7, 9 and 12 of a file, handed out from the start of each batch.
struct ScriptedSrcLines : Refusing_IDbkSrcLines {
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL next(uint32_t* buf, int32_t nMax, int32_t* nCopied) override {
        scriptedLog("lines next max=%d", nMax);
        static const uint32_t lines[] = {7, 9, 12};
        *nCopied = 0;
        for (; *nCopied < nMax && *nCopied < 3; ++*nCopied) buf[*nCopied] = lines[*nCopied];
        return nextResult;
    }
    HRESULT DBK_CALL skip(int32_t n) override {
        scriptedLog("lines skip %d", n);
        return skipResult;
    }
};

}  // namespace

IDbkAddrBkPt* scriptedAddrBkPt(IDbkProc* owner, IDbkBkPtClntOps* ops) {
    return new ScriptedAddrBkPt("addr", owner, ops);
}

HRESULT scriptedNewSrcBkPt(IDbkProc* owner, IDbkSrcBkPtClntOps* ops, BOOL createDisabled, IDbkSrcBkPt** out) {
    scriptedLog("newSrcBkPt disabled=%d ops=%s", createDisabled, ops ? "given" : "null");
    *out = new ScriptedSrcBkPt("src", owner, ops);
    return 0;
}

HRESULT scriptedSetHLEvBkPt(IDbkProc* owner, IDbkBkPtClntOps* ops, IDbkHLEvBkPt** out) {
    scriptedLog("setHLEvBkPt ops=%s", ops ? "given" : "null");
    *out = new ScriptedHLEvBkPt("hlev", owner, ops);
    return 0;
}

HRESULT scriptedSetOrbEvBkPt(IDbkProc* owner, IDbkBkPtClntOps* ops, IDbkOrbEvBkPt** out) {
    scriptedLog("setOrbEvBkPt ops=%s", ops ? "given" : "null");
    *out = new ScriptedOrbEvBkPt("orbev", owner, ops);
    return 0;
}

HRESULT scriptedSetXEvBkPt(IDbkProc* owner, IDbkBkPtClntOps* ops, IDbkXEvBkPt** out) {
    scriptedLog("setXEvBkPt ops=%s", ops ? "given" : "null");
    *out = new ScriptedXEvBkPt("xev", owner, ops);
    return 0;
}

HRESULT scriptedGetSrcLines(CodePos cp, IDbkSrcLines** out) {
    scriptedLog("getSrcLines file=%u line=%u table=%u", cp.file_index, cp.line_no, cp.symtab_no);
    static ScriptedSrcLines lines;
    *out = &lines;
    return 0;
}
