// The native sub-kernel as the root kernel's tests need it: takes every id from the root's id
// provider, records its calls in the file named by SUBKERNEL_LOG, and posts its events as
// messages 1814 to 1826 to a window of its own. Its evaluate carries test requests:
//   "post <n>"   posts message n to its window
//   "callbacks"  calls its client's eventsPending, apiComplete and msgBox
// and otherwise answers "sub:<expression>".
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "DbkInterfaces.h"
#include "SubSessionApi.h"

namespace {

#define DBK_INTERFACE(I, B, iid) struct Defaults_##I : I {
#define DBK_METHOD(I, name, params) \
    HRESULT DBK_CALL name params override { return E_NOTIMPL; }
#define DBK_END(I) \
    }              \
    ;
#include "DbkInterfaces.inc"
#undef DBK_INTERFACE
#undef DBK_METHOD
#undef DBK_END

const CLSID subKernelClass = {0x94A98E04, 0x4C2B, 0x4935, {0x91, 0xA3, 0x7D, 0xA7, 0x78, 0x7D, 0xAD, 0x62}};

// The file is opened in append mode and closed again for each line, so logged lines survive an
// abrupt end of the process. Without SUBKERNEL_LOG nothing is written, and a text over 1023
// characters is cut.
void logLine(const char* format, ...) {
    const char* path = std::getenv("SUBKERNEL_LOG");
    if (!path) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", text);
        std::fclose(f);
    }
}

// QueryInterface answers to IUnknown and to the one interface given; a base interface between the
// two is refused. ownIid is a reference, so the IID passed in must outlive the object, as the IID_
// constants do.
template <class Intf>
struct Counted : Intf {
    explicit Counted(const IID& iid) : ownIid(iid) {}
    HRESULT DBK_CALL QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, ownIid)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ++refs; }
    ULONG DBK_CALL Release() override { return --refs; }  // fixtures live as long as the process
    // The creator's reference: CreateInstance hands it over without an AddRef, while getProc adds
    // one for its caller.
    ULONG refs = 1;
    const IID& ownIid;
};

struct StandInProc : Counted<Defaults_IDbkProc> {
    explicit StandInProc(DbkProcId_t id) : Counted(IID_IDbkProc), id(id) {}
    HRESULT DBK_CALL dbkProcId(DbkProcId_t* pid) override {
        *pid = id;
        return S_OK;
    }
    DbkProcId_t id;
};

struct WindowCallbacks : SubSessionCallbacks {
    void* DBK_CALL syncWindow() override { return wnd; }
    HWND wnd = nullptr;
};

LRESULT CALLBACK standInWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg >= 1814 && msg <= 1826) {
        logLine("wndmsg %u", msg);
        return 0;
    }
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

struct StandInSession : Counted<Defaults_IDbkSession> {
    StandInSession() : Counted(IID_IDbkSession) {}

    HRESULT DBK_CALL start(IDbkSessionClntOps* callBacks, DbkEventSync_t syncTy, int64_t*) override {
        ops = callBacks;
        WNDCLASSA wc{};
        wc.lpfnWndProc = standInWndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "KernvaleSubKernelStandIn";
        // The result is ignored because a second session in the same process finds the class
        // already registered, and CreateWindowExA then uses that registration.
        RegisterClassA(&wc);
        // A desktop that is still starting refuses windows for a moment.
        for (int attempt = 0; !window.wnd && attempt < 40; ++attempt) {
            // The first try comes at once and the 39 others wait 250 ms each, so after about 10
            // seconds start goes on with a null window.
            if (attempt > 0) Sleep(250);
            window.wnd = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                         wc.hInstance, nullptr);
        }
        // The window is created before this call because the root can ask syncWindow for its
        // handle from here on. The call also fills ids, which createProcess, attachProcess and the
        // "callbacks" request dereference, so start must come before them.
        HRESULT r = ops->getSubSessionAPI(&ids, &window);
        logLine("start sync=%u getSubSessionAPI=0x%x logFileHandle=%s", unsigned(syncTy), unsigned(r),
                ids ? (ids->logFileHandle() ? "given" : "null") : "no ids");
        return S_OK;
    }

    HRESULT DBK_CALL createProcess(DbkProcId_t* dbkPid, IDbkProcClntOps*, DbkHostId_t host, LPSTR path, LPSTR, LPSTR,
                                   DbkEnvBlock*, LPSTR, LPSTR symPath, DbkDebugAs_t dbgAs) override {
        DbkProcId_t id = ids->newProcId();
        // The thread id is taken from the root's provider and logged, but no thread object is kept
        // for it.
        DbkThreadId_t thread = ids->newThreadId();
        logLine("createProcess host=%u path=%s sym=%s dbgAs=%u id=%u thread=%u", host, path ? path : "(null)",
                symPath ? symPath : "(null)", unsigned(dbgAs), id, thread);
        procs[id] = new StandInProc(id);
        *dbkPid = id;
        return S_OK;
    }

    HRESULT DBK_CALL attachProcess(DbkProcId_t* dbkPid, IDbkProcClntOps*, DbkHostId_t, uint32_t pid, uint32_t, LPSTR,
                                   DbkDebugAs_t) override {
        DbkProcId_t id = ids->newProcId();
        logLine("attachProcess pid=%u id=%u", pid, id);
        procs[id] = new StandInProc(id);
        *dbkPid = id;
        return S_OK;
    }

    HRESULT DBK_CALL getProc(DbkProcId_t id, IDbkProc** proc) override {
        // Uses find because operator[] would insert a null entry for an unknown id.
        auto it = procs.find(id);
        *proc = it == procs.end() ? nullptr : it->second;
        logLine("getProc %u %s", id, *proc ? "found" : "none");
        if (*proc) (*proc)->AddRef();
        return *proc ? S_OK : HRESULT(0xE0000009u);
    }

    HRESULT DBK_CALL evaluate(LPSTR expression, LPSTR resultStr, uint32_t resultStrSize, int32_t*, int32_t, LPSTR,
                              DbkProcAddr_t*, int32_t*, LPSTR, uint32_t, int32_t* evaluatorResultVal) override {
        std::string e = expression ? expression : "";
        logLine("evaluate %s", e.c_str());
        // Searching back from position 0 makes this a prefix test. "post 1814" only queues the
        // message; standInWndProc logs "wndmsg 1814" once a message loop such as processEvents
        // dispatches it.
        if (e.rfind("post ", 0) == 0) {
            PostMessageA(window.wnd, UINT(std::atoi(e.c_str() + 5)), 0, 0);
        } else if (e == "callbacks") {
            HRESULT p = ops->eventsPending();
            DbkErrInfo info{};
            info.dbkErrInfoStructSize = sizeof info;
            info.errNum = 5;
            HRESULT c = ops->apiComplete(&info);
            // Starts as NONE so that the log shows whether msgBox stored an answer.
            DbkMsgBtn_t answer = DbkMsgBtn_NONE;
            HRESULT b = ops->msgBox("sub", "box", "q", DbkMsgBtn_OK, &answer);
            logLine("callbacks eventsPending=0x%x apiComplete=0x%x msgBox=0x%x answer=%u deferredId=%u", unsigned(p),
                    unsigned(c), unsigned(b), unsigned(answer), ids->newDeferredApiId());
        }
        // The test requests are answered this way too: "post 1814" gives "sub:post 1814". The text
        // is cut to fit resultStrSize, terminator included.
        std::snprintf(resultStr, resultStrSize, "sub:%s", e.c_str());
        if (evaluatorResultVal) *evaluatorResultVal = 0;
        return S_OK;
    }

    HRESULT DBK_CALL setOpt(DbkOption*) override { return S_OK; }
    HRESULT DBK_CALL getLastErrInfo(DbkErrInfo*) override { return S_OK; }

    // PeekMessageA reads the calling thread's queue, so this has to run on the thread that called
    // start. The window and range filters leave a posted message such as 1900 in the queue.
    HRESULT DBK_CALL processEvents() override {
        MSG msg;
        while (PeekMessageA(&msg, window.wnd, 1814, 1826, PM_REMOVE)) DispatchMessageA(&msg);
        return S_OK;
    }

    // DestroyWindow works only on the thread that created the window, so this too belongs on the
    // thread that called start.
    HRESULT DBK_CALL destruct() override {
        logLine("destruct");
        DestroyWindow(window.wnd);
        return S_OK;
    }

    IDbkSessionClntOps* ops = nullptr;
    SubSessionOps* ids = nullptr;
    WindowCallbacks window;
    std::map<DbkProcId_t, StandInProc*> procs;
};

struct Factory : Counted<IClassFactory> {
    Factory() : Counted(IID_IClassFactory) {}
    // Logs before checking the interface, so that a refused request shows in the log as well.
    HRESULT DBK_CALL CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        logLine("CreateInstance outer=%s iid=%s", outer ? "given" : "null",
                IsEqualIID(iid, IID_IDbkSession) ? "IDbkSession" : "other");
        if (!IsEqualIID(iid, IID_IDbkSession)) return E_NOINTERFACE;
        *out = static_cast<IDbkSession*>(new StandInSession);
        return S_OK;
    }
    HRESULT DBK_CALL LockServer(BOOL) override { return S_OK; }
};

}  // namespace

// The factory is built on the first call and lasts until the library goes. Counted's Release never
// deletes, which is what lets a static object be handed out.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    static Factory factory;
    if (!IsEqualGUID(clsid, subKernelClass)) return CLASS_E_CLASSNOTAVAILABLE;
    if (!IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(&factory);
    return S_OK;
}
