// One client of the root kernel per process: loads kernvale26.dll beside this program, makes the
// root session through the library's class factory, starts it on this thread with a client that
// prints every callback, runs the scenario named on the command line and prints what each call
// answered, one "name value..." line each, for the test to read.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "DbkInterfaces.h"

namespace {

void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
    std::fflush(stdout);
}

std::string oneLine(const char* text) {
    std::string s = text ? text : "";
    for (char& c : s)
        if (c == '\n' || c == '\r') c = '|';
    return s;
}

class Client : public IDbkSessionClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL apiComplete(DbkErrInfo* e) override {
        ++completions;
        say("callback apiComplete errNum %d", e ? int(e->errNum) : -1);
        bool isEval = e && e->errInfoTy == DbkErrInfoTy_EVAL_RESULT;
        lastEvalText = isEval && e->errInfo.evalResultInfo.resultStr ? e->errInfo.evalResultInfo.resultStr : "";
        lastEvalCode = isEval ? int(e->errInfo.evalResultInfo.returnCode) : -9;
        return HRESULT(0x21);
    }
    int completions = 0;
    // What the last completion gave, when it completed an evaluation.
    std::string lastEvalText;
    int lastEvalCode = -9;
    HRESULT DBK_CALL evalDllHandle(DbkEvalTy_t, DbkHMODULE* h) override {
        if (h) *h = nullptr;
        return S_OK;
    }
    HRESULT DBK_CALL procSpawn(IDbkProc*, IDbkProcClntOps**) override { return S_OK; }
    HRESULT DBK_CALL ntfyProcObjectDeleted(IDbkProc*) override {
        say("callback ntfyProcObjectDeleted");
        return S_OK;
    }
    HRESULT DBK_CALL ntfyHostDisconnected(DbkHostId_t h) override {
        say("callback ntfyHostDisconnected %u", unsigned(h));
        return S_OK;
    }
    HRESULT DBK_CALL getSubSessionAPI(SubSessionOps**, SubSessionCallbacks*) override { return E_NOTIMPL; }
    HRESULT DBK_CALL eventsPending() override {
        say("callback eventsPending");
        return HRESULT(0x22);
    }
    HRESULT DBK_CALL msgBox(LPCSTR title, LPCSTR message, LPCSTR, uint32_t, DbkMsgBtn_t* answer) override {
        say("callback msgBox %s", oneLine(message).c_str());
        if (answer) *answer = DbkMsgBtn_NO;
        return HRESULT(0x23);
    }
};

class ProcClient : public IDbkProcClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL ntfyNewEventLogData() override { return S_OK; }
    HRESULT DBK_CALL ntfyProcGone() override {
        say("callback ntfyProcGone");
        return S_OK;
    }
    HRESULT DBK_CALL ntfyThreadGone(DbkThreadId_t) override { return S_OK; }
    HRESULT DBK_CALL ntfyNewThread(DbkThreadId_t, IDbkThreadClntOps**) override { return S_OK; }
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t*) override { return S_OK; }
    HRESULT DBK_CALL addrToString(const DbkProcAddr_t*, uint32_t, LPSTR, uint32_t, int32_t*) override { return S_OK; }
    HRESULT DBK_CALL ntfyEvaluatorDelta(DbkEvalTy_t, BOOL, IDbkEvaluatorClntOps**) override { return S_OK; }
    HRESULT DBK_CALL ntfyModulePreLoad(LPSTR, BOOL*, LPSTR*) override { return S_OK; }
};

// The client of a managed process run from its start to its end: every callback is printed, the
// first address asks the process to stop.
class ManagedLinkUnitClient : public IDbkEvaluatorClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL ntfyLinkUnitDelta(DbkLinkUnitId_t id, BOOL added, BOOL, IDbkLinkUnitClntOps**) override {
        say("callback ntfyLinkUnitDelta 0x%08X %d", unsigned(id), int(added));
        return S_OK;
    }
    HRESULT DBK_CALL ntfyRootScopeDelta(BOOL added) override {
        say("callback ntfyRootScopeDelta %d", int(added));
        return S_OK;
    }
};

class ManagedThreadClient : public IDbkThreadClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL ntfyThread(DbkThreadEv_t ev) override {
        if (ev == DbkThreadEv_STOP) ++stops;
        say("callback ntfyThread %u", unsigned(ev));
        return S_OK;
    }
    HRESULT DBK_CALL ntfy1stChanceException(uint32_t, uint32_t code, int32_t*) override {
        say("callback ntfy1stChanceException 0x%08X", unsigned(code));
        return S_OK;
    }
    int stops = 0;
};

class ManagedProcClient : public IDbkProcClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL ntfyNewEventLogData() override { return S_OK; }
    HRESULT DBK_CALL ntfyProcGone() override {
        gone = true;
        say("callback ntfyProcGone");
        return S_OK;
    }
    HRESULT DBK_CALL ntfyThreadGone(DbkThreadId_t id) override {
        say("callback ntfyThreadGone %u", unsigned(id));
        return S_OK;
    }
    HRESULT DBK_CALL ntfyNewThread(DbkThreadId_t id, IDbkThreadClntOps** ops) override {
        say("callback ntfyNewThread %u", unsigned(id));
        if (ops) *ops = &threads;
        return S_OK;
    }
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t* stop) override {
        firstAddr = true;
        say("callback stopOnFirstAddr");
        if (stop) *stop = DbkShouldStop_STOP;
        return S_OK;
    }
    HRESULT DBK_CALL addrToString(const DbkProcAddr_t*, uint32_t, LPSTR, uint32_t, int32_t*) override { return S_OK; }
    HRESULT DBK_CALL ntfyEvaluatorDelta(DbkEvalTy_t ty, BOOL added, IDbkEvaluatorClntOps** ops) override {
        say("callback ntfyEvaluatorDelta %d %d", int(ty), int(added));
        if (added && ops) *ops = &linkUnits;
        return S_OK;
    }
    HRESULT DBK_CALL ntfyModulePreLoad(LPSTR path, BOOL*, LPSTR*) override {
        say("callback ntfyModulePreLoad %s", path ? path : "(null)");
        return S_OK;
    }
    ManagedLinkUnitClient linkUnits;
    ManagedThreadClient threads;
    bool firstAddr = false;
    bool gone = false;
};

// Breakpoint callbacks on a file and line: each notice and hit is printed, each hit answered as
// set. An exception breakpoint's callbacks are the same with no file.
class ManagedBkPtClient : public IDbkSrcBkPtClntOps {
public:
    ManagedBkPtClient(const char* name, std::string file, int32_t line)
        : name(name), file(std::move(file)), line(line) {}
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL whenOccurs(const DbkProcAddr_t* a, IDbkThread* t, DbkShouldStop_t* stop) override {
        int32_t why = 0;
        if (t) t->whyStoppedMask(&why);
        say("callback whenOccurs %s form %u %u 0x%08X 0x%08X why %d", name, unsigned(a->form),
            unsigned(a->u.wmcil.modId), unsigned(a->u.wmcil.funcTok), unsigned(a->u.wmcil.off), int(why));
        if (stop) *stop = answer;
        return S_OK;
    }
    HRESULT DBK_CALL onVerified(BOOL v, BOOL inv) override {
        say("callback onVerified %s %d %d", name, int(v), int(inv));
        return S_OK;
    }
    HRESULT DBK_CALL getFn(LPSTR* fn) override {
        *fn = file.data();
        return S_OK;
    }
    HRESULT DBK_CALL getLn(int32_t* ln) override {
        *ln = line;
        return S_OK;
    }
    const char* name;
    std::string file;
    int32_t line;
    DbkShouldStop_t answer = DbkShouldStop_STOP;
};

Client client;
ProcClient procClient;
ManagedProcClient managedClient;
IDbkSession* session = nullptr;

DbkDebugAs_t debugAs(const std::string& name) {
    if (name == "native") return DbkDebugAs_WIN32_NATIVE;
    if (name == "managed") return DbkDebugAs_WIN32_MANAGED;
    if (name == "win64") return DbkDebugAs_WIN64_NATIVE;
    return DbkDebugAs_t(std::atoi(name.c_str()));
}

char* text(std::string& s) { return s.data(); }

// The session's window, found among this process's windows.
HWND sessionWindow() {
    for (HWND parent : {HWND(nullptr), HWND_MESSAGE}) {
        for (HWND w = FindWindowExW(parent, nullptr, L"KERNVALESYNCWND", L"KERNVALE26"); w;
             w = FindWindowExW(parent, w, L"KERNVALESYNCWND", L"KERNVALE26")) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == GetCurrentProcessId()) return w;
        }
    }
    return nullptr;
}

LPARAM osEventLParam(uint32_t kind, uint32_t pid, uint32_t dom, uint32_t tid) {
    return LPARAM((kind & 0x1F) << 27 | (pid & 0x1FF) << 18 | (dom & 0xFF) << 10 | (tid & 0x3FF));
}

void create(const std::string& as, std::string path, std::string launcher = "", DbkHostId_t host = 0) {
    DbkProcId_t pid = 0xFFFF;
    std::string none;
    HRESULT hr =
        session->createProcess(&pid, &procClient, host, text(path), launcher.empty() ? nullptr : text(launcher),
                               nullptr, nullptr, nullptr, nullptr, debugAs(as));
    say("createProcess 0x%08X pid %d", unsigned(hr), int(pid));
}

void getProc(DbkProcId_t id) {
    IDbkProc* p = nullptr;
    HRESULT hr = session->getProc(id, &p);
    DbkProcId_t found = 0;
    if (p) p->dbkProcId(&found);
    say("getProc %u 0x%08X %s %u", unsigned(id), unsigned(hr), p ? "found" : "none", unsigned(found));
}

void evaluate(std::string expr) {
    char result[64] = "untouched";
    int32_t rc = -1;
    HRESULT hr =
        session->evaluate(text(expr), result, sizeof result, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, &rc);
    say("evaluate 0x%08X %s %d", unsigned(hr), result, int(rc));
}

void wait(uint32_t ms, const char* label) {
    BOOL ready = 2;
    DWORD t0 = GetTickCount();
    HRESULT hr = session->waitForNextCallback(ms, &ready);
    say("wait %s 0x%08X ready %d ms %lu", label, unsigned(hr), int(ready), GetTickCount() - t0);
}

void processEvents() { say("processEvents 0x%08X", unsigned(session->processEvents())); }

// Waits for and handles callbacks until none comes within the time.
void pump(uint32_t ms) {
    for (;;) {
        BOOL ready = FALSE;
        if (session->waitForNextCallback(ms, &ready) != S_OK || !ready) return;
        session->processEvents();
    }
}

// ---- scenarios

void osProcs(const std::vector<std::string>& a);

// Every native request once without the sub-kernel: create and attach <image>, a process id, an
// evaluation and the native process list; then a Win64 request. With <stand-in> and <folder>, the
// stand-in is then installed as the sub-kernel in that folder (on the PATH) and <image> created
// once more.
void nativeAbsent(const std::vector<std::string>& a) {
    create("native", a.at(0));
    DbkProcId_t pid = 0xFFFF;
    HRESULT hr = session->attachProcess(&pid, &procClient, 0, 77, 0, nullptr, DbkDebugAs_WIN32_NATIVE);
    say("attachProcess 0x%08X pid %d", unsigned(hr), int(pid));
    getProc(1);
    evaluate("1+1");
    osProcs({"native"});
    create("win64", a.at(0));
    if (a.size() < 3) return;
    BOOL copied = CopyFileA(a[1].c_str(), (a[2] + "\\kernvale26n.dll").c_str(), FALSE);
    say("installed %d", int(copied));
    create("native", a.at(0));
}

// Native requests with the sub-kernel, a managed attach between them, and its callbacks.
void subKernel(const std::vector<std::string>&) {
    create("native", "n1.exe");
    DbkProcId_t pid = 0;
    HRESULT hr = session->attachProcess(&pid, &procClient, 0, 77, 0, nullptr, DbkDebugAs_WIN32_MANAGED);
    say("attachProcess 0x%08X pid %d", unsigned(hr), int(pid));
    create("native", "n2.exe");
    getProc(1);
    getProc(2);
    getProc(3);
    getProc(9);
    evaluate("1+2");
    evaluate("callbacks");
}

// A thread client and a process client that say what the native sub-kernel tells them.
class NestedThreadClient : public IDbkThreadClntOps {
public:
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return 2; }
    ULONG DBK_CALL Release() override { return 1; }
    HRESULT DBK_CALL ntfyThread(DbkThreadEv_t ev) override {
        say("callback ntfyThread %u", unsigned(ev));
        return S_OK;
    }
    HRESULT DBK_CALL ntfy1stChanceException(uint32_t, uint32_t, int32_t*) override { return S_OK; }
};

class NestedProcClient : public ProcClient {
public:
    HRESULT DBK_CALL ntfyNewThread(DbkThreadId_t id, IDbkThreadClntOps** ops) override {
        say("callback ntfyNewThread %u", unsigned(id));
        *ops = &thread;
        return S_OK;
    }
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t* stop) override {
        say("callback stopOnFirstAddr");
        *stop = DbkShouldStop_STOP;
        return S_OK;
    }
    NestedThreadClient thread;
    HRESULT DBK_CALL ntfyModulePreLoad(LPSTR path, BOOL*, LPSTR*) override {
        std::string p = path ? path : "";
        say("callback ntfyModulePreLoad %s", p.substr(p.find_last_of("\\/") + 1).c_str());
        return S_OK;
    }
};

// The native kernel's test build as the sub-kernel: a managed attach, then <image> created as a
// native process (its ids follow the root's), its debug events reaching the client through the
// root's waits, found by getProc, and its scripted end.
void nested(const std::vector<std::string>& a) {
    DbkProcId_t managed = 0;
    HRESULT hr = session->attachProcess(&managed, &procClient, 0, 77, 0, nullptr, DbkDebugAs_WIN32_MANAGED);
    say("attachProcess 0x%08X pid %d", unsigned(hr), int(managed));
    NestedProcClient nested;
    std::string image = a.at(0);
    DbkProcId_t pid = 0xFFFF;
    hr = session->createProcess(&pid, &nested, 0, text(image), nullptr, nullptr, nullptr, nullptr, nullptr,
                                DbkDebugAs_WIN32_NATIVE);
    say("createProcess 0x%08X pid %d", unsigned(hr), int(pid));
    pump(500);
    getProc(pid);
    HMODULE sub = GetModuleHandleA("kernvale26n.dll");
    auto seamFn = [sub](const char* name) {
        return sub ? reinterpret_cast<void*>(GetProcAddress(sub, name)) : nullptr;
    };
    auto queueExit = reinterpret_cast<void (*)(uint32_t)>(seamFn("kvnSeamQueueExit"));
    auto queueBreak = reinterpret_cast<void (*)(uint32_t, uint32_t)>(seamFn("kvnSeamQueueBreak"));
    auto alloc = reinterpret_cast<uint32_t (*)()>(seamFn("kvnSeamAlloc"));
    auto entry = reinterpret_cast<uint32_t (*)()>(seamFn("kvnSeamEntry"));
    auto seamLog = reinterpret_cast<int (*)(char*, int)>(seamFn("kvnSeamLog"));
    say("seam %s", queueExit && queueBreak && alloc && entry && seamLog ? "found" : "missing");
    if (!queueExit || !queueBreak || !alloc || !entry || !seamLog) return;
    say("entry 0x%x", unsigned(entry()));
    // The loader's breakpoint and the three breaks of the kernel's call-page set-up (the page its
    // VirtualAlloc call answers), then the int3 at the start address: the first stop.
    queueBreak(0, 0);
    pump(300);
    queueBreak(alloc(), 0);
    pump(300);
    queueBreak(0, 0);
    pump(300);
    queueBreak(0, 0);
    pump(300);
    queueBreak(0, entry());
    pump(500);
    IDbkProc* proc = nullptr;
    session->getProc(pid, &proc);
    if (proc) {
        say("run 0x%08X", unsigned(proc->run()));
        pump(500);
        proc->Release();
    }
    queueExit(7);
    pump(500);
    char log[4096] = {};
    seamLog(log, sizeof log);
    for (char* line = std::strtok(log, "\n"); line; line = std::strtok(nullptr, "\n")) say("seam %s", line);
    getProc(pid);
}

// The waits on the session's and the sub-kernel's windows.
void waits(const std::vector<std::string>&) {
    processEvents();  // loads the sub-kernel
    HWND wnd = sessionWindow();
    say("window %s", wnd ? "found" : "none");
    wait(0, "empty");
    PostMessageW(wnd, 1827, 0x55, osEventLParam(3, 7, 2, 4));
    wait(0, "managed");
    MSG msg;
    say("still queued %d", PeekMessageW(&msg, wnd, 1827, 1827, PM_NOREMOVE) ? 1 : 0);
    processEvents();
    evaluate("post 1816");
    wait(0, "subkernel");
    processEvents();
    std::thread unrelated([wnd] {
        Sleep(50);
        PostMessageW(wnd, WM_USER + 7, 0, 0);
    });
    wait(300, "crossed");
    unrelated.join();
    std::thread later([wnd] {
        Sleep(200);
        PostMessageW(wnd, 1827, 0, osEventLParam(3, 8, 0, 0));
    });
    wait(INFINITE, "infinite");
    later.join();
    processEvents();
    PostMessageW(wnd, 1828, 0, 5);  // the browser of a remote process this session does not have
    processEvents();
    std::thread other([] { wait(0, "otherthread"); });
    other.join();
    evaluate("after");
}

// createProcess <debug-as> <path> [launcher], then handles callbacks for a while.
void createOne(const std::vector<std::string>& a) {
    create(a.at(0), a.at(1), a.size() > 2 ? a[2] : "");
    pump(a.size() > 3 ? uint32_t(std::atoi(a[3].c_str())) : 0);
}

// A managed process that gets an event and then exits.
void managedEvents(const std::vector<std::string>& a) {
    create("managed", a.at(0));
    for (int i = 0; i < 10; ++i) {
        int32_t n = 0;
        session->getProcIds(nullptr, 0, &n);
        if (n == 0) break;
        wait(30000, "event");
        processEvents();
    }
    int32_t n = -1;
    session->getProcIds(nullptr, 0, &n);
    say("processes %d", int(n));
}

// Handles callbacks until done() holds or ms pass; false when the time ran out.
template <class Done>
bool pumpUntil(Done done, DWORD ms) {
    DWORD t0 = GetTickCount();
    while (!done()) {
        DWORD spent = GetTickCount() - t0;
        if (spent >= ms) return false;
        BOOL ready = FALSE;
        if (session->waitForNextCallback(ms - spent, &ready) != S_OK) return false;
        if (ready) session->processEvents();
    }
    return true;
}

void sayAddr(const char* what, HRESULT hr, const DbkProcAddr_t& a) {
    say("%s 0x%08X form %u %u 0x%08X 0x%08X", what, unsigned(hr), unsigned(a.form), unsigned(a.u.wmcil.modId),
        unsigned(a.u.wmcil.funcTok), unsigned(a.u.wmcil.off));
}

// A link unit's source files and compilation units: its files, then each unit, then what is left
// after a skip past the end.
void sayLinkUnit(IDbkProc* proc, DbkLinkUnitId_t id) {
    IDbkLinkUnit* lu = nullptr;
    HRESULT hr = proc->getLinkUnit(id, &lu);
    if (!lu) {
        say("linkunit 0x%08X 0x%08X none", unsigned(id), unsigned(hr));
        return;
    }
    int32_t files = -1;
    lu->getFileCnt(&files);
    for (int32_t i = 1; i <= files; ++i) {
        LPSTR name = nullptr;
        lu->getFileName(i, &name);
        say("file 0x%08X %d %s", unsigned(id), int(i), name ? name : "(null)");
    }
    IDbkCompUnits* units = nullptr;
    hr = lu->getCompUnits(&units);
    if (units) {
        DbkCompUnit buf[4] = {};
        int32_t n = -1;
        units->next(buf, 4, &n);
        say("compunits 0x%08X %d", unsigned(id), int(n));
        for (int32_t i = 0; i < n; ++i)
            say("compunit 0x%08X %s %d %d %d", unsigned(id), buf[i].compUnitName ? buf[i].compUnitName : "(null)",
                int(buf[i].compUnitIndex), int(buf[i].indexOfFirstSourceFile), int(buf[i].indexOfLastSourceFile));
        units->Release();
        hr = lu->getCompUnits(&units);
        if (units) {
            units->skip(5);
            n = -1;
            units->next(buf, 4, &n);
            say("compunits-after-skip 0x%08X %d", unsigned(id), int(n));
            units->Release();
        }
    }
    lu->Release();
}

// The lines with code of source file <index> of a link unit.
void sayLines(IDbkProc* proc, DbkLinkUnitId_t id, uint32_t file) {
    IDbkSrcLines* lines = nullptr;
    HRESULT hr = proc->getSrcLines(CodePos{file, 0, id}, &lines);
    std::string text;
    if (lines) {
        uint32_t buf[64] = {};
        int32_t n = 0;
        lines->next(buf, 64, &n);
        for (int32_t i = 0; i < n; ++i) {
            text += ' ';
            text += std::to_string(buf[i]);
        }
        lines->Release();
    }
    say("lines 0x%08X %u 0x%08X%s", unsigned(id), unsigned(file), unsigned(hr), text.c_str());
}

// The scope info of a handle, or null with the evaluator's answer printed under <what>.
IDbkScopeInfo* scopeInfo(IDbkEvaluator* ev, DbkScope handle, const char* what) {
    IDbkScopeInfo* info = nullptr;
    HRESULT hr = ev->getScopeInfo(handle, &info);
    if (!info) say("%s 0x%08X none", what, unsigned(hr));
    return info;
}

std::string scopeName(IDbkScopeInfo* info) {
    LPSTR name = nullptr;
    info->getName(&name);
    return name ? name : "(null)";
}

// The sub-scope of <parent> named <name>, or null.
DbkScope subScopeNamed(IDbkEvaluator* ev, DbkScope parent, const std::string& name) {
    IDbkScopeInfo* info = scopeInfo(ev, parent, "subscopes-of");
    if (!info) return nullptr;
    DbkScope subs[16] = {};
    int32_t n = 0;
    info->getSubScopes(subs, 16, &n);
    info->Release();
    for (int32_t i = 0; i < n && i < 16; ++i) {
        IDbkScopeInfo* sub = scopeInfo(ev, subs[i], "subscope");
        if (!sub) continue;
        bool found = scopeName(sub) == name;
        sub->Release();
        if (found) return subs[i];
    }
    return nullptr;
}

void sayScopeLinkUnit(IDbkEvaluator* ev, DbkScope handle, const char* what) {
    IDbkScopeInfo* info = scopeInfo(ev, handle, what);
    if (!info) return;
    DbkLinkUnitId_t id = 0;
    HRESULT hr = info->getLinkUnitId(&id);
    say("%s 0x%08X 0x%08X", what, unsigned(hr), unsigned(id));
    info->Release();
}

// The items of one type of a scope, one "item <what> <num> <name> <token> <addr>" line each; answers
// the scope handle of the item named <wanted>.
DbkScope sayItems(IDbkEvaluator* ev, DbkScope handle, uint32_t itemType, const char* what,
                  const std::string& wanted = "") {
    IDbkScopeInfo* info = scopeInfo(ev, handle, what);
    if (!info) return nullptr;
    IDbkScopeItemIter* iter = nullptr;
    HRESULT hr = info->getItemIter(itemType, &iter);
    info->Release();
    if (!iter) {
        say("items %s 0x%08X none", what, unsigned(hr));
        return nullptr;
    }
    int32_t count = -1;
    iter->count(&count);
    DbkScopeItemInfo items[32] = {};
    int32_t n = -1;
    hr = iter->get(0, items, 32, &n);
    say("items %s 0x%08X %d %d", what, unsigned(hr), int(count), int(n));
    DbkScope found = nullptr;
    for (int32_t i = 0; i < n; ++i) {
        const DbkScopeItemInfo& r = items[i];
        say("item %s %u %s 0x%08X %u 0x%08X 0x%08X %s", what, unsigned(r.itemNum), r.name ? r.name : "(null)",
            unsigned(r.token), unsigned(r.addr.u.wmcil.modId), unsigned(r.addr.u.wmcil.funcTok),
            unsigned(r.addr.u.wmcil.off), r.scope ? "scope" : "none");
        if (r.name && wanted == r.name) found = r.scope;
    }
    iter->Release();
    return found;
}

// A client browsing the process's scopes: the domains, the classes of namespace Calc of the first,
// Program's methods and link unit, the name path of its nested class, and a handle never given out.
void sayScopes(IDbkProc* proc) {
    IDbkEvaluator* ev = nullptr;
    proc->getEvaluator(DbkEval_CSHARP_MSIL, &ev);
    if (!ev) {
        say("evaluator none");
        return;
    }
    int32_t n = -1;
    HRESULT hr = ev->getRootScopes(nullptr, 0, &n);
    say("rootscopes-max0 0x%08X %d", unsigned(hr), int(n));
    DbkScope marker = reinterpret_cast<DbkScope>(uintptr_t(0x5A5A));
    DbkScope roots[3] = {marker, marker, marker};
    n = -1;
    hr = ev->getRootScopes(roots, 1, &n);
    say("rootscopes-max1 0x%08X %d %s %s", unsigned(hr), int(n), roots[0] && roots[0] != marker ? "stored" : "none",
        roots[1] == marker ? "untouched" : "overwritten");
    n = 0;
    ev->getRootScopes(roots, 3, &n);
    for (int32_t i = 0; i < n && i < 3; ++i) {
        IDbkScopeInfo* info = scopeInfo(ev, roots[i], "domain");
        if (!info) continue;
        int32_t subs = -1, count2 = -1, kind = -1;
        info->getSummary(&subs, &count2, &kind);
        say("domain %d %s kind %d subscopes %d", int(i + 1), scopeName(info).c_str(), int(kind), int(subs));
        info->Release();
    }
    DbkScope rootNs = n > 0 ? subScopeNamed(ev, roots[0], "") : nullptr;
    DbkScope calc = rootNs ? subScopeNamed(ev, rootNs, "Calc") : nullptr;
    if (!calc) {
        say("namespace Calc none");
        ev->Release();
        return;
    }
    sayScopeLinkUnit(ev, calc, "linkunit-of-namespace");
    DbkScope program = sayItems(ev, calc, 4, "Calc", "Program");
    if (program) {
        sayScopeLinkUnit(ev, program, "linkunit-of-class");
        sayItems(ev, program, 1, "Program");
        // The nested class's names up to the root namespace: its qualified name.
        DbkScope inner = subScopeNamed(ev, program, "Inner");
        std::string qualified;
        for (DbkScope s = inner; s;) {
            IDbkScopeInfo* info = scopeInfo(ev, s, "parent");
            if (!info) break;
            std::string name = scopeName(info);
            DbkScope parent = nullptr;
            info->getParent(&parent);
            info->Release();
            if (name.empty()) break;
            qualified = qualified.empty() ? name : name + "." + qualified;
            s = parent;
        }
        say("qualified %s", inner ? qualified.c_str() : "none");
    }
    // A handle no scope has: the address of a local of this program.
    IDbkScopeInfo* unknown = nullptr;
    hr = ev->getScopeInfo(reinterpret_cast<DbkScope>(&n), &unknown);
    say("unknown-scope 0x%08X %s", unsigned(hr), unknown ? "info" : "none");
    if (unknown) unknown->Release();
    ev->Release();
}

// A managed program from its start to its end: stopped at its first address, run to its first
// source line (the thread's address and the program's link units then), run to its end.
// Waits for the managed process's first address, runs it to its first source line and answers its
// first thread (null without one). The stop at the first address may be told too: the stop asked
// for comes after it.
IDbkThread* runToFirstSourceOfManaged(IDbkProc* proc) {
    say("first-address %d", int(pumpUntil([] { return managedClient.firstAddr; }, 60000)));
    int stopsBefore = managedClient.threads.stops;
    say("runToFirstSource 0x%08X", unsigned(proc->runToFirstSource()));
    say("stopped %d", int(pumpUntil([stopsBefore] { return managedClient.threads.stops > stopsBefore; }, 60000)));
    DbkThreadId_t tids[4] = {};
    int32_t nThreads = 0;
    proc->getThreadIds(tids, 4, &nThreads);
    IDbkThread* thread = nullptr;
    if (nThreads > 0) proc->getThread(tids[0], &thread);
    return thread;
}

void managedRun(const std::vector<std::string>& a) {
    DbkProcId_t pid = 0xFFFF;
    std::string path = a.at(0);
    DWORD t0 = GetTickCount();
    HRESULT hr = session->createProcess(&pid, &managedClient, 0, text(path), nullptr, nullptr, nullptr, nullptr,
                                        nullptr, DbkDebugAs_WIN32_MANAGED);
    say("createProcess 0x%08X pid %d", unsigned(hr), int(pid));
    say("createProcess-ms %lu", GetTickCount() - t0);
    if (hr != S_OK) {
        int32_t n = -1;
        session->getProcIds(nullptr, 0, &n);
        say("processes %d", int(n));
        return;
    }
    IDbkProc* proc = nullptr;
    session->getProc(pid, &proc);
    if (!proc) return;
    IDbkThread* thread = runToFirstSourceOfManaged(proc);
    IDbkTContext* context = nullptr;
    if (thread) thread->getContext(&context);
    DbkProcAddr_t at{}, converted{};
    hr = context ? context->currAddr(&at) : E_FAIL;
    sayAddr("currAddr", hr, at);
    sayAddr("convertAddr", proc->convertAddr(&at, &converted), converted);
    // The context is the thread's own: only the thread is released.
    if (thread) thread->Release();
    sayLinkUnit(proc, 0x80000001u);
    sayLinkUnit(proc, 0x80000002u);
    for (uint32_t file = 1; file <= 2; ++file) sayLines(proc, 0x80000002u, file);
    sayScopes(proc);
    say("run 0x%08X", unsigned(proc->run()));
    say("ended %d", int(pumpUntil([] { return managedClient.gone; }, 60000)));
    pump(500);
    proc->Release();
    int32_t n = -1;
    session->getProcIds(nullptr, 0, &n);
    say("processes %d", int(n));
}

void saySrcBkPt(IDbkSrcBkPt* bp, const char* name) {
    BOOL verified = -1, invalid = -1;
    int32_t n = -1;
    DbkProcAddr_t locs[4] = {};
    if (bp) {
        bp->isVerified(&verified);
        bp->isInvalid(&invalid);
        bp->getLocs(locs, 4, &n);
    }
    say("bkpt %s verified %d invalid %d locs %d", name, int(verified), int(invalid), int(n));
    for (int32_t i = 0; i < n && i < 4; ++i) sayAddr("loc", S_OK, locs[i]);
}

void sayXEvInfo(IDbkXEvBkPt* bp, IDbkThread* thread) {
    DbkXEvInfo_t info{};
    HRESULT hr = bp && thread ? bp->occurInfo(thread, &info) : E_FAIL;
    say("occurInfo 0x%08X type %u lang %u name %s", unsigned(hr), unsigned(info.evType), unsigned(info.evLang),
        info.evTypeName ? info.evTypeName : "(null)");
    sayAddr("occurAddr", hr, info.evAddr);
}

// Managed breakpoints over a program run: source breakpoints on Add's first statement (two),
// on a line without code and in Lib.dll (not loaded yet), an address breakpoint of a flat address,
// and the exception breakpoint; each stop is run on from, the exceptions' details are printed.
void managedBkPts(const std::vector<std::string>& a) {
    DbkProcId_t pid = 0xFFFF;
    std::string path = a.at(0);
    HRESULT hr = session->createProcess(&pid, &managedClient, 0, text(path), nullptr, nullptr, nullptr, nullptr,
                                        nullptr, DbkDebugAs_WIN32_MANAGED);
    say("createProcess 0x%08X pid %d", unsigned(hr), int(pid));
    IDbkProc* proc = nullptr;
    if (hr == S_OK) session->getProc(pid, &proc);
    if (!proc) return;
    pumpUntil([] { return managedClient.firstAddr; }, 60000);
    int stops = managedClient.threads.stops;
    proc->runToFirstSource();
    say("stopped %d", int(pumpUntil([stops] { return managedClient.threads.stops > stops; }, 60000)));
    DbkThreadId_t tids[4] = {};
    int32_t nThreads = 0;
    proc->getThreadIds(tids, 4, &nThreads);
    IDbkThread* thread = nullptr;
    if (nThreads > 0) proc->getThread(tids[0], &thread);

    static ManagedBkPtClient xevFirst("xevFirst", "", 0), xev("xev", "", 0);
    IDbkXEvBkPt *xbp = nullptr, *again = nullptr;
    hr = proc->setXEvBkPt(&xevFirst, &xbp);
    say("setXEvBkPt 0x%08X %s", unsigned(hr), xbp ? "bkpt" : "none");
    hr = proc->setXEvBkPt(&xev, &again);
    say("setXEvBkPt-again 0x%08X same %d", unsigned(hr), int(xbp && xbp == again));
    static ManagedBkPtClient flatClient("flat", "", 0);
    DbkProcAddr_t flat{};
    flat.form = DbkAddrForm_t(1);
    IDbkAddrBkPt* flatBp = nullptr;
    hr = proc->newAddrBkPt(&flatClient, &flat, 1, DbkMemAcc_EXECUTE, &flatBp);
    say("newAddrBkPt-flat 0x%08X %s", unsigned(hr), flatBp ? "bkpt" : "none");

    static ManagedBkPtClient addFirst("addFirst", "C:\\src\\Calc\\calc.cs", 24), addSecond("addSecond", "Calc.cs", 24),
        noCode("noCode", "Calc.cs", 27), lib("lib", "C:\\src\\Lib\\Lib.cs", 6);
    IDbkSrcBkPt *add1 = nullptr, *add2 = nullptr, *none = nullptr, *libBp = nullptr;
    say("newSrcBkPt addFirst 0x%08X", unsigned(proc->newSrcBkPt(&addFirst, FALSE, &add1)));
    saySrcBkPt(add1, "addFirst");
    say("newSrcBkPt addSecond 0x%08X", unsigned(proc->newSrcBkPt(&addSecond, FALSE, &add2)));
    saySrcBkPt(add2, "addSecond");
    say("newSrcBkPt noCode 0x%08X", unsigned(proc->newSrcBkPt(&noCode, FALSE, &none)));
    saySrcBkPt(none, "noCode");
    say("newSrcBkPt lib 0x%08X", unsigned(proc->newSrcBkPt(&lib, FALSE, &libBp)));
    saySrcBkPt(libBp, "lib");

    // Lib.dll loads, then Add's breakpoint is hit: both clients stop.
    stops = managedClient.threads.stops;
    say("run 0x%08X", unsigned(proc->run()));
    say("stopped-at-add %d", int(pumpUntil([stops] { return managedClient.threads.stops > stops; }, 60000)));
    saySrcBkPt(libBp, "lib");
    // One of the two goes; the other answers 0 at the next hit, and the first-chance exception stops.
    say("delBkPt addSecond 0x%08X", unsigned(proc->delBkPt(add2)));
    addFirst.answer = DbkShouldStop_t(0);
    stops = managedClient.threads.stops;
    say("run 0x%08X", unsigned(proc->run()));
    say("stopped-at-throw %d", int(pumpUntil([stops] { return managedClient.threads.stops > stops; }, 60000)));
    sayXEvInfo(xbp, thread);
    say("clearException 0x%08X", unsigned(xbp ? xbp->clearException(thread) : E_FAIL));
    say("delBkPt addFirst 0x%08X", unsigned(proc->delBkPt(add1)));
    for (const char* what : {"stopped-unhandled", "stopped-unreadable"}) {
        stops = managedClient.threads.stops;
        say("run 0x%08X", unsigned(proc->run()));
        say("%s %d", what, int(pumpUntil([stops] { return managedClient.threads.stops > stops; }, 60000)));
        sayXEvInfo(xbp, thread);
    }
    // Lib.dll's domain exits, then the process.
    say("run 0x%08X", unsigned(proc->run()));
    say("ended %d", int(pumpUntil([] { return managedClient.gone; }, 60000)));
    saySrcBkPt(libBp, "lib");
    for (IDbkBkPt* bp : {static_cast<IDbkBkPt*>(none), static_cast<IDbkBkPt*>(libBp), static_cast<IDbkBkPt*>(xbp)})
        if (bp) proc->delBkPt(bp);
    if (thread) thread->Release();
    pump(500);
    proc->Release();
}

// A managed program stepped: run to its first source line, then one statement over, one into,
// out of that function and one instruction; each step's result, the answer of a second step asked
// while the first runs, the completion and where the thread then stands and why.
void managedStep(const std::vector<std::string>& a) {
    DbkProcId_t pid = 0xFFFF;
    std::string path = a.at(0);
    HRESULT hr = session->createProcess(&pid, &managedClient, 0, text(path), nullptr, nullptr, nullptr, nullptr,
                                        nullptr, DbkDebugAs_WIN32_MANAGED);
    say("createProcess 0x%08X pid %d", unsigned(hr), int(pid));
    IDbkProc* proc = nullptr;
    if (hr == S_OK) session->getProc(pid, &proc);
    if (!proc) return;
    IDbkThread* thread = runToFirstSourceOfManaged(proc);
    if (!thread) return;
    struct Step {
        const char* name;
        HRESULT (*start)(IDbkThread*);
    };
    const Step steps[] = {
        {"stmtStepOver", [](IDbkThread* t) { return t->stmtStepOver(0); }},
        {"stmtStep", [](IDbkThread* t) { return t->stmtStep(0); }},
        {"returnFromFunction", [](IDbkThread* t) { return t->returnFromFunction(); }},
        {"instrStep", [](IDbkThread* t) { return t->instrStep(); }},
    };
    for (const Step& step : steps) {
        int before = client.completions;
        hr = step.start(thread);
        say("%s 0x%08X", step.name, unsigned(hr));
        say("while-running 0x%08X", unsigned(thread->stmtStepOver(0)));
        say("completed %d", int(pumpUntil([before] { return client.completions > before; }, 60000)));
        IDbkTContext* context = nullptr;
        thread->getContext(&context);
        DbkProcAddr_t at{};
        hr = context ? context->currAddr(&at) : E_FAIL;
        sayAddr("at", hr, at);
        int32_t mask = 0;
        thread->whyStoppedMask(&mask);
        say("why 0x%X", unsigned(mask));
    }
    thread->Release();
    say("run 0x%08X", unsigned(proc->run()));
    say("ended %d", int(pumpUntil([] { return managedClient.gone; }, 60000)));
    pump(500);
    proc->Release();
}

// C#-syntax expressions on a managed thread stopped at its first source line: each evaluation's
// result, text and return code, then conditions; the program then runs to its end.
void managedEval(const std::vector<std::string>& a) {
    DbkProcId_t pid = 0xFFFF;
    std::string path = a.at(0);
    HRESULT hr = session->createProcess(&pid, &managedClient, 0, text(path), nullptr, nullptr, nullptr, nullptr,
                                        nullptr, DbkDebugAs_WIN32_MANAGED);
    say("createProcess 0x%08X pid %d", unsigned(hr), int(pid));
    IDbkProc* proc = nullptr;
    if (hr == S_OK) session->getProc(pid, &proc);
    if (!proc) return;
    IDbkThread* thread = runToFirstSourceOfManaged(proc);
    if (!thread) return;
    for (const char* expr : {"a", "a, h", "p.x + a", "cells[2, 1].y", "cells[2, 1, 0]", "s", "(byte)300", "zz"}) {
        std::string e = expr, options;
        char result[128] = "";
        int32_t rc = 9;
        hr = thread->evaluate(text(e), result, sizeof result, nullptr, 1, CodePos{0, 0, 0}, text(options), nullptr,
                              nullptr, nullptr, 0, &rc);
        say("eval %s -> 0x%08X \"%s\" %d", expr, unsigned(hr), result, int(rc));
    }
    for (const char* expr : {"a == 255", "s == null"}) {
        std::string e = expr;
        char err[128] = "";
        int32_t value = 9;
        hr = thread->evalCondition(text(e), err, sizeof err, &value);
        say("cond %s -> 0x%08X %d \"%s\"", expr, unsigned(hr), int(value), err);
    }
    thread->Release();
    say("run 0x%08X", unsigned(proc->run()));
    say("ended %d", int(pumpUntil([] { return managedClient.gone; }, 60000)));
    pump(500);
    proc->Release();
}

// Ostrel expressions on a managed thread stopped by a breakpoint on Add's first line (Calc.pas
// line 24): each evaluation's result, text and return code, and for a deferred one its
// completion's; the program then runs to its end.
void managedOstrel(const std::vector<std::string>& a) {
    DbkProcId_t pid = 0xFFFF;
    std::string path = a.at(0);
    HRESULT hr = session->createProcess(&pid, &managedClient, 0, text(path), nullptr, nullptr, nullptr, nullptr,
                                        nullptr, DbkDebugAs_WIN32_MANAGED);
    say("createProcess 0x%08X pid %d", unsigned(hr), int(pid));
    IDbkProc* proc = nullptr;
    if (hr == S_OK) session->getProc(pid, &proc);
    if (!proc) return;
    say("first-address %d", int(pumpUntil([] { return managedClient.firstAddr; }, 60000)));
    static ManagedBkPtClient inAdd("inAdd", "Calc.pas", 24);
    IDbkSrcBkPt* addBp = nullptr;
    say("newSrcBkPt inAdd 0x%08X", unsigned(proc->newSrcBkPt(&inAdd, FALSE, &addBp)));
    int stops = managedClient.threads.stops;
    say("run 0x%08X", unsigned(proc->run()));
    say("stopped %d", int(pumpUntil([stops] { return managedClient.threads.stops > stops; }, 60000)));
    DbkThreadId_t tids[4] = {};
    int32_t nThreads = 0;
    proc->getThreadIds(tids, 4, &nThreads);
    IDbkThread* thread = nullptr;
    if (nThreads > 0) proc->getThread(tids[0], &thread);
    if (!thread) return;
    for (const char* expr : {"a + 1", "Twice(3)", "a +"}) {
        std::string e = expr, options;
        char result[128] = "";
        int32_t rc = 9;
        int before = client.completions;
        hr = thread->evaluate(text(e), result, sizeof result, nullptr, 1, CodePos{0, 0, 0}, text(options), nullptr,
                              nullptr, nullptr, 0, &rc);
        bool deferred = (unsigned(hr) >> 30) == 1;
        if (!deferred) {
            say("eval %s -> 0x%08X \"%s\" %d", expr, unsigned(hr), result, int(rc));
            continue;
        }
        say("eval %s -> deferred", expr);
        bool done = pumpUntil([before] { return client.completions > before; }, 60000);
        say("eval-completed %s %d \"%s\" %d", expr, int(done), client.lastEvalText.c_str(), client.lastEvalCode);
    }
    thread->Release();
    if (addBp) proc->delBkPt(addBp);
    say("run 0x%08X", unsigned(proc->run()));
    say("ended %d", int(pumpUntil([] { return managedClient.gone; }, 60000)));
    pump(500);
    proc->Release();
}

void osProcs(const std::vector<std::string>& a) {
    IDbkOsProcInfo* info = nullptr;
    HRESULT hr = session->getOsProcs(0, debugAs(a.at(0)), &info);
    say("getOsProcs 0x%08X %s", unsigned(hr), info ? "iterator" : "none");
    if (!info) return;
    for (int round = 0; round < 2; ++round) {
        DbkOsProcInfo buf[8];
        int32_t n = -1;
        info->next(buf, 8, &n);
        say("next %d", int(n));
        for (int32_t i = 0; i < n; ++i) say("proc %u %s %u", buf[i].osPid, buf[i].exePath, unsigned(buf[i].procTy));
    }
    info->Release();
}

// Against a listener: <address>.
void remote(const std::vector<std::string>& a) {
    std::string address = a.at(0), none, bad = "a:b:c";
    DbkHostId_t host = 0;
    HRESULT hr = session->connectToHost(text(address), text(none), &host);
    say("connectToHost 0x%08X host %d", unsigned(hr), int(host));
    LPSTR name = nullptr;
    hr = session->getConnectionInfo(host, &name);
    say("getConnectionInfo 0x%08X %s", unsigned(hr), name ? name : "(null)");
    hr = session->getConnectionInfo(0, &name);
    say("getConnectionInfo0 0x%08X %s", unsigned(hr), name ? name : "(null)");
    DbkProcId_t pid = 0;
    std::string path = "r.exe";
    hr = session->createProcess(&pid, &procClient, host, text(path), nullptr, nullptr, nullptr, nullptr, nullptr,
                                DbkDebugAs_WIN32_NATIVE);
    say("createProcess 0x%08X pid %d", unsigned(hr), int(pid));
    getProc(pid);
    wait(30000, "remote");
    processEvents();
    DbkProcId_t attached = 0;
    hr = session->attachProcess(&attached, &procClient, host, 55, 9, nullptr, DbkDebugAs_WIN32_NATIVE);
    say("attachProcess 0x%08X pid %d", unsigned(hr), int(attached));
    getProc(attached);
    IDbkOsProcInfo* info = nullptr;
    hr = session->getOsProcs(host, DbkDebugAs_WIN32_NATIVE, &info);
    DbkOsProcInfo buf[4];
    int32_t n = 0;
    if (info) info->next(buf, 4, &n);
    say("getOsProcs 0x%08X %s %d %s", unsigned(hr), info ? "iterator" : "none", int(n), n > 0 ? buf[0].exePath : "");
    DbkHostId_t badHost = 0;
    hr = session->connectToHost(text(bad), text(none), &badHost);
    say("connectToHost 0x%08X host %d", unsigned(hr), int(badHost));
}

// <n> Win64 requests for <path>, then the Win64 process list.
void win64(const std::vector<std::string>& a) {
    int n = std::atoi(a.at(0).c_str());
    for (int i = 0; i < n; ++i) create("win64", a.at(1));
    osProcs({"win64"});
}

struct Scenario {
    const char* name;
    void (*run)(const std::vector<std::string>&);
};
const Scenario scenarios[] = {
    {"native-absent", nativeAbsent},
    {"subkernel", subKernel},
    {"nested", nested},
    {"waits", waits},
    {"create", createOne},
    {"managed-events", managedEvents},
    {"osprocs", osProcs},
    {"remote", remote},
    {"win64", win64},
    {"managed-run", managedRun},
    {"managed-bkpts", managedBkPts},
    {"managed-step", managedStep},
    {"managed-eval", managedEval},
    {"managed-ostrel", managedOstrel},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    char exe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string dir(exe, n);
    dir.resize(dir.find_last_of("\\/") + 1);
    HMODULE lib = LoadLibraryA((dir + "kernvale26.dll").c_str());
    if (!lib) return 3;
    using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto getClassObject =
        reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(lib, "DllGetClassObject")));
    const CLSID rootClass = {0x6B228DF3, 0x1165, 0x4A36, {0xB1, 0xD0, 0x65, 0xC7, 0x93, 0x8E, 0x52, 0xE0}};
    IClassFactory* factory = nullptr;
    if (!getClassObject || getClassObject(rootClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK)
        return 4;
    void* made = nullptr;
    if (factory->CreateInstance(nullptr, IID_IDbkSession, &made) != S_OK) return 5;
    factory->Release();
    session = static_cast<IDbkSession*>(made);
    say("start 0x%08X", unsigned(session->start(&client, DbkEventSync_MSGLOOP, nullptr)));

    // "$NAME" stands for the value of the environment variable NAME (texts with blanks and quotes).
    std::vector<std::string> args;
    for (int i = 2; i < argc; ++i) {
        const char* value = argv[i][0] == '$' ? std::getenv(argv[i] + 1) : argv[i];
        args.push_back(value ? value : "");
    }
    bool ran = false;
    for (const Scenario& s : scenarios) {
        if (std::strcmp(s.name, argv[1]) != 0) continue;
        s.run(args);
        ran = true;
    }
    say("destruct 0x%08X", unsigned(session->destruct()));
    session->Release();
    say("end");
    return ran ? 0 : 6;
}
