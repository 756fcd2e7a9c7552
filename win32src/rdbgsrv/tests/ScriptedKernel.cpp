// A kernel library for the worker's tests. Behind the session class it offers an object that
// writes every call with its arguments to a log (SCRIPTED_KERNEL_LOG), answers from a script of
// name=value lines (SCRIPTED_KERNEL_SCRIPT), and on request calls its client's callbacks inside
// a call or posts window messages to its own window from a thread of its own.
//
// Actions are chosen by destroyProcess(n), or by setOpt of option 1 (monitor spawned processes)
// with the value n, which is what the session proxy carries:
//   1000 posts the messages of "post" (comma-separated numbers) from a new thread
//   1001 msgBox("T", "M", "Q", 6, &answer); 1002 the same with no answer
//   1003 ntfyProcObjectDeleted for a process the client never saw
//   1004 ntfyProcObjectDeleted for the first process made by create or attach
//   1005 evalDllHandle for the kind "evalKind"
//   1006 apiComplete (errCode 5, errNum 9), eventsPending, ntfyHostDisconnected(7)
// and their results are logged. Script entries: createProcess.result, attachProcess.result,
// getOpt.result, ranges ("lo-hi,lo-hi" for option 6), destroyProcess.result; createProcess.action
// and wndmsg.action run an action after a process is made or when a window message arrives.
// The processes' threads, with their contexts and disassemblers, are in ScriptedThread.h; the
// breakpoint occurrences a dispatched kernel message makes, in ScriptedBreakpointEvents.h.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "DbkInterfaces.h"
#include "RefusingKernelObjects.h"
#include "ScriptedBreakpoints.h"
#include "ScriptedBreakpointEvents.h"
#include "ScriptedThread.h"
#include "ScriptedEvaluators.h"

namespace {

// The class the tests name through DBK_RDBGSRV_KERNEL_CLASS.
const CLSID scriptedSessionClass = {0x5C1A7ED0, 0x2700, 0x4A27, {0x80, 0x27, 0x00, 0x00, 0x00, 0x00, 0x00, 0x27}};

// The file is read once, on first use, so later changes to it or to the variable have no effect.
// Without the variable, or if the file can't be opened, the map is empty and callers get their
// fallbacks.
std::map<std::string, std::string>& script() {
    static std::map<std::string, std::string> entries = [] {
        std::map<std::string, std::string> m;
        if (const char* path = std::getenv("SCRIPTED_KERNEL_SCRIPT")) {
            std::ifstream in(path);
            std::string line;
            while (std::getline(in, line)) {
                auto eq = line.find('=');
                // The first '=' ends the key, so a value may contain others. Nothing is trimmed, a
                // repeated key keeps its last value, and a line without '=' is ignored.
                if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
            }
        }
        return m;
    }();
    return entries;
}

// Base 0 accepts decimal and 0x numbers, but reads a leading 0 as octal, so "010" is 8. The
// fallback applies only to a missing key; a key with an empty value gives 0.
uint32_t scriptWord(const char* key, uint32_t fallback) {
    auto it = script().find(key);
    return it == script().end() ? fallback : uint32_t(std::strtoul(it->second.c_str(), nullptr, 0));
}

// The variable is looked up on every call, and without it nothing is logged. A line longer than
// 2047 characters is cut.
void logLine(const char* format, ...) {
    const char* path = std::getenv("SCRIPTED_KERNEL_LOG");
    if (!path) return;
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Opening in append mode and closing for each line puts the line in the file before the call
    // returns, so the log can be read while the kernel is running and keeps its lines if the
    // process ends abruptly.
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", text);
        std::fclose(f);
    }
}

const char* orNull(const char* s) { return s ? s : "(null)"; }

template <class Intf>
struct Counted : Intf {
    HRESULT DBK_CALL QueryInterface(REFIID iid, void** out) override {
        // Only IUnknown and the object's own interface are answered; for anything else the out is
        // set to null, as COM requires.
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
    explicit Counted(const IID& iid) : ownIid(iid) {}
    ULONG refs = 1;
    // A reference, not a copy, so the IID passed to the constructor must outlive the object; the
    // ones used here are global constants.
    const IID& ownIid;
};

// The first word of an address, which is all the tests vary.
uint32_t addrWord(const DbkProcAddr_t* addr) {
    // The word is taken from the very start of the structure, the same place where actions 2002
    // and 2006 write theirs. A null address reads as 0.
    uint32_t w = 0;
    if (addr) std::memcpy(&w, addr, 4);
    return w;
}

// A process with the threads 10 and 20. Its actions, chosen by terminate(n), call its client:
//   2001 ntfyNewThread(10); 2002 addrToString(0x1234, 0x55, 8-byte buffer); 2003 and 2004
//   ntfyEvaluatorDelta(4) added and removed; 2005 ntfyModulePreLoad("m.dll");
//   2006 stopOnFirstAddr(0x40, thread 10); 2007 ntfyThreadGone(20), ntfyProcGone, ntfyNewEventLogData.
struct ScriptedProc : Counted<Refusing_IDbkProc> {
    explicit ScriptedProc(DbkProcId_t id) : Counted(IID_IDbkProc), id(id) {}
    HRESULT DBK_CALL dbkProcId(DbkProcId_t* pid) override {
        logLine("proc %u dbkProcId", id);
        if (pid) *pid = id;
        return 0;
    }
    // Gives 10 and 20, as far as max allows. The count is 2 even with max=0, so it tells how many
    // threads exist, not how many ids were stored.
    HRESULT DBK_CALL getThreadIds(DbkThreadId_t* vec, int32_t max, int32_t* n) override {
        logLine("getThreadIds max=%d", max);
        for (int32_t i = 0; i < max && i < 2; ++i) vec[i] = DbkThreadId_t(10 * (i + 1));
        *n = 2;
        return 0;
    }
    HRESULT DBK_CALL getThread(DbkThreadId_t tid, IDbkThread** thread) override {
        logLine("getThread %u", tid);
        *thread = tid == 10 ? &thread10 : tid == 20 ? &thread20 : nullptr;
        return *thread ? 0 : HRESULT(0xE0000009u);
    }
    HRESULT DBK_CALL getMem(const DbkProcAddr_t* addr, int32_t count, uint8_t* buf, int32_t* nRead) override {
        logLine("getMem addr=0x%x count=%d", addrWord(addr), count);
        // The pattern depends only on the position, not on the address: A0, A1, A2 and so on,
        // wrapping to 00 at the 97th byte.
        for (int32_t i = 0; i < count; ++i) buf[i] = uint8_t(0xA0 + i);
        *nRead = count;
        return 0;
    }
    HRESULT DBK_CALL setMem(const DbkProcAddr_t* addr, int32_t count, uint8_t* buf, int32_t* nMoved) override {
        std::string bytes;
        char hex[4];
        // Each byte becomes two digits, so 1 and 0xff are logged as "01ff". Nothing is stored, and
        // getMem keeps answering with its own pattern.
        for (int32_t i = 0; i < count; ++i) {
            std::snprintf(hex, sizeof hex, "%02x", buf[i]);
            bytes += hex;
        }
        logLine("setMem addr=0x%x count=%d bytes=%s", addrWord(addr), count, bytes.c_str());
        *nMoved = count;
        return 0;
    }
    HRESULT DBK_CALL getLinkName(const DbkProcAddr_t* addr, LPSTR buf, int32_t size, BOOL* found) override {
        logLine("getLinkName addr=0x%x size=%d", addrWord(addr), size);
        if (size > 0) std::snprintf(buf, size_t(size), "%s", "main.pas");
        *found = TRUE;
        return 0;
    }
    HRESULT DBK_CALL findLineCodes(CodePos cp, DbkProcAddr_t* buf, int32_t size, int32_t* n) override {
        logLine("findLineCodes file=%u line=%u table=%u max=%d", cp.file_index, cp.line_no, cp.symtab_no, size);
        // Only the first element is filled, each of its bytes with 0x11, so a field lost on the
        // way to the client is noticed. The count is 1 even when size is 0 and nothing was
        // written.
        if (size > 0) std::memset(&buf[0], 0x11, sizeof buf[0]);
        *n = 1;
        return 0;
    }
    HRESULT DBK_CALL getNextEvent(DbkLogEvent* ev, BOOL* more) override {
        logLine("getNextEvent size=%d", ev->structSize);
        ev->evNum = 5;
        *more = TRUE;
        return 0;
    }
    HRESULT DBK_CALL procType(DbkProcTy_t* pt, DbkPCreate_t* pc, DbkDebugAs_t* dbgAs) override {
        *pt = DbkProcTy_t(1);
        *pc = DbkPCreate_t(2);
        *dbgAs = DbkDebugAs_t(3);
        return 0;
    }
    HRESULT DBK_CALL newAddrBkPt(IDbkBkPtClntOps* ops, const DbkProcAddr_t* start, int32_t len, DbkMemAcc_t ty,
                                 IDbkAddrBkPt** bkPt) override {
        logLine("newAddrBkPt addr=0x%x len=%d access=%u ops=%s", addrWord(start), len, unsigned(ty),
                ops ? "given" : "null");
        // A nonzero scripted result gives a null breakpoint, and neither lastAddrBkPt nor the kept
        // callbacks change. With success the new breakpoint becomes the one delBkPt calls "known".
        HRESULT r = HRESULT(scriptWord("newAddrBkPt.result", 0));
        *bkPt = r == 0 ? (lastAddrBkPt = scriptedAddrBkPt(this, ops)) : nullptr;
        // The callbacks are passed on with thread 10 as their thread, and only once the breakpoint
        // has been made.
        if (r == 0) keepBreakpointOps(ops, &thread10);
        return r;
    }
    HRESULT DBK_CALL newSrcBkPt(IDbkSrcBkPtClntOps* ops, BOOL disabled, IDbkSrcBkPt** p) override {
        return scriptedNewSrcBkPt(this, ops, disabled, p);
    }
    HRESULT DBK_CALL setHLEvBkPt(IDbkBkPtClntOps* ops, IDbkHLEvBkPt** p) override {
        return scriptedSetHLEvBkPt(this, ops, p);
    }
    HRESULT DBK_CALL setOrbEvBkPt(IDbkBkPtClntOps* ops, IDbkOrbEvBkPt** p) override {
        return scriptedSetOrbEvBkPt(this, ops, p);
    }
    HRESULT DBK_CALL setXEvBkPt(IDbkBkPtClntOps* ops, IDbkXEvBkPt** p) override {
        return scriptedSetXEvBkPt(this, ops, p);
    }
    HRESULT DBK_CALL getSrcLines(CodePos cp, IDbkSrcLines** p) override { return scriptedGetSrcLines(cp, p); }
    HRESULT DBK_CALL delBkPt(IDbkBkPt* p) override {
        // Only the newest address breakpoint is "known"; an earlier one, or one of another kind,
        // is logged as "other". Nothing is destroyed.
        logLine("delBkPt %s", p && p == lastAddrBkPt ? "known" : p ? "other" : "null");
        return 0;
    }
    HRESULT DBK_CALL getEvaluator(DbkEvalTy_t kind, IDbkEvaluator** e) override {
        logLine("getEvaluator %u", unsigned(kind));
        *e = evaluator;
        return 0;
    }
    HRESULT DBK_CALL getLinkUnit(DbkLinkUnitId_t id, IDbkLinkUnit** unit) override {
        return scriptedLinkUnit(evaluator, id, unit);
    }
    // The argument is an action number and doesn't end the process. An unlisted number is only
    // logged, and the result is 0 in every case. The listed actions call through ops, so the
    // process must have been made by create or attach with callbacks given.
    HRESULT DBK_CALL terminate(BOOL n) override {
        logLine("terminate %d", n);
        DbkProcAddr_t addr{};
        switch (n) {
            case 2001: {
                IDbkThreadClntOps* threadOps = nullptr;
                HRESULT r = ops->ntfyNewThread(10, &threadOps);
                logLine("ntfyNewThread result=%u ops=%s", unsigned(r), threadOps ? "given" : "null");
                // Thread 10 keeps the client's answer, null included, replacing what it had
                // before.
                thread10.clntOps = threadOps;
                break;
            }
            case 2002: {
                uint32_t word = 0x1234;
                std::memcpy(&addr, &word, 4);
                char buf[9];
                // The client is told 8 bytes but the buffer has 9, all 'x'. If it fills all 8
                // without a terminator, the ninth 'x' shows in the log and %.9s stops the printing
                // there.
                std::memset(buf, 'x', sizeof buf);
                int32_t value = 0;
                HRESULT r = ops->addrToString(&addr, 0x55, buf, 8, &value);
                logLine("addrToString result=%u text=%.9s value=%d", unsigned(r), buf, value);
                break;
            }
            case 2003:
            case 2004: {
                IDbkEvaluatorClntOps* evalOps = nullptr;
                // One case serves both actions: 2003 passes TRUE for added, 2004 passes FALSE for
                // removed.
                HRESULT r = ops->ntfyEvaluatorDelta(DbkEvalTy_t(4), n == 2003, &evalOps);
                logLine("ntfyEvaluatorDelta result=%u ops=%s", unsigned(r), evalOps ? "given" : "null");
                break;
            }
            case 2005: {
                BOOL ignore = FALSE;
                LPSTR dirs = nullptr;
                char path[] = "m.dll";
                HRESULT r = ops->ntfyModulePreLoad(path, &ignore, &dirs);
                logLine("ntfyModulePreLoad result=%u ignore=%d dirs=%s", unsigned(r), ignore, orNull(dirs));
                break;
            }
            case 2006: {
                uint32_t word = 0x40;
                std::memcpy(&addr, &word, 4);
                // The starting value 9 is logged if the client leaves the decision alone.
                DbkShouldStop_t decision = DbkShouldStop_t(9);
                HRESULT r = ops->stopOnFirstAddr(&addr, &thread10, &decision);
                logLine("stopOnFirstAddr result=%u decision=%u", unsigned(r), unsigned(decision));
                break;
            }
            case 2007: {
                // Each call has its own statement because C++ doesn't fix the order in which
                // function arguments are evaluated. Written inside logLine, the three
                // notifications could reach the client in another order.
                unsigned g = unsigned(ops->ntfyThreadGone(20));
                unsigned p = unsigned(ops->ntfyProcGone());
                unsigned e = unsigned(ops->ntfyNewEventLogData());
                logLine("ntfyThreadGone=%u ntfyProcGone=%u ntfyNewEventLogData=%u", g, p, e);
                break;
            }
        }
        return 0;
    }
    DbkProcId_t id;
    // Set after construction by createProcess or attachProcess. The evaluator holds this field's
    // address and so sees the value once it's there.
    IDbkProcClntOps* ops = nullptr;
    ScriptedThread thread10{10, this}, thread20{20, this};
    IDbkAddrBkPt* lastAddrBkPt = nullptr;
    // The evaluator gets the addresses of members of this object, so a process must not be copied
    // or moved; the session keeps its processes by pointer.
    IDbkEvaluator* evaluator = makeScriptedEvaluator(&ops, &thread10, &thread20);
};

struct ScriptedOsProcs : Counted<Refusing_IDbkOsProcInfo> {
    ScriptedOsProcs() : Counted(IID_IDbkOsProcInfo) {}
    // Two processes, "a.exe" (100) and "b.exe" (200).
    HRESULT DBK_CALL next(DbkOsProcInfo* buf, int32_t max, int32_t* n) override {
        logLine("osprocs next max=%d", max);
        static const DbkOsProcInfo all[2] = {{"a.exe", 100, DbkProcTy_t(1)}, {"b.exe", 200, DbkProcTy_t(2)}};
        *n = 0;
        // No position is kept, so each call starts again at "a.exe": max=1 gives that one process
        // every time, and max=2 or more gives both.
        for (; *n < max && *n < 2; ++*n) buf[*n] = all[*n];
        return 0;
    }
    HRESULT DBK_CALL skip(int32_t count) override {
        logLine("osprocs skip %d", count);
        return HRESULT(0xE0000003u);
    }
};

// The action of "wndmsg.action", run by the session.
void runWndMsgAction();

// Runs on the thread that created the window, when that thread dispatches its messages. Both ends
// of the range count, so 1800 and 1850 are logged and handled; everything else gets the default
// treatment.
LRESULT CALLBACK syncWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg >= 1800 && msg <= 1850) {
        logLine("wndmsg %u", msg);
        // The scripted action comes before the breakpoint occurrences, so its lines and callbacks
        // precede theirs.
        runWndMsgAction();
        onKernelMessage(msg);
        return 0;
    }
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

struct ScriptedSession : Counted<Refusing_IDbkSession> {
    ScriptedSession() : Counted(IID_IDbkSession) {}

    HRESULT DBK_CALL start(IDbkSessionClntOps* callBacks, DbkEventSync_t syncTy, int64_t* ntfyFdPtr) override {
        void* asOps = nullptr;
        // The client counts as "clntops" only if it answers for its interface with the very
        // pointer that was passed in.
        bool answers =
            callBacks && SUCCEEDED(callBacks->QueryInterface(IID_IDbkSessionClntOps, &asOps)) && asOps == callBacks;
        // Gives back the reference QueryInterface added, so this check leaves the client's count
        // unchanged.
        if (asOps) callBacks->Release();
        logLine("start ops=%s sync=%u ntfy=%s", answers ? "clntops" : "none", unsigned(syncTy),
                ntfyFdPtr ? "given" : "null");
        // The pointer is kept without a reference of its own, so the client must keep its
        // callbacks alive as long as the session may use them.
        ops = callBacks;
        WNDCLASSA wc{};
        wc.lpfnWndProc = syncWndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ScriptedKernelSync";
        // The result is ignored: for a second session in the same process the class already
        // exists, and the window is created from that one.
        RegisterClassA(&wc);
        // A message-only window, which isn't shown and gets no broadcasts. It belongs to the
        // thread that called start, so that thread has to pump messages for syncWndProc to run.
        wnd = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                              nullptr);
        return 0;
    }

    // Makes the process on the first use of an id and returns the same object afterwards. The
    // first one made is remembered for action 1004.
    ScriptedProc* procFor(DbkProcId_t id) {
        auto& p = procs[id];
        if (!p) p = new ScriptedProc(id);
        if (!firstProc) firstProc = p;
        return p;
    }

    HRESULT DBK_CALL createProcess(DbkProcId_t* dbkPid, IDbkProcClntOps* callBacks, DbkHostId_t host, LPSTR path,
                                   LPSTR launcherPath, LPSTR args, DbkEnvBlock* envBlock, LPSTR cwd, LPSTR symPath,
                                   DbkDebugAs_t dbgAs) override {
        std::string env;
        // Copying stops at the first zero element, so of a block holding several zero-terminated
        // variables the log shows just the first, next to the count from nVars.
        if (envBlock && envBlock->varVec)
            for (int32_t i = 0; envBlock->varVec[i]; ++i) env += char(envBlock->varVec[i]);
        logLine("createProcess host=%u path=%s launcher=%s args=%s env=%d:%s cwd=%s sym=%s dbgAs=%u ops=%s", host,
                orNull(path), orNull(launcherPath), orNull(args), envBlock ? envBlock->nVars : -1, env.c_str(),
                orNull(cwd), orNull(symPath), unsigned(dbgAs), callBacks ? "given" : "null");
        // On failure the id is 0, no process is made and the number isn't used up: after one
        // failure the first success still gets 1.
        HRESULT r = HRESULT(scriptWord("createProcess.result", 0));
        *dbkPid = r == 0 ? ++lastPid : 0;
        if (*dbkPid) procFor(*dbkPid)->ops = callBacks;
        // The action runs last, when the id is written and the process has its callbacks, because
        // action 1004 reports that process. The client's callbacks thus arrive before
        // createProcess returns.
        if (uint32_t a = scriptWord("createProcess.action", 0); a && r == 0) action(DbkProcId_t(a));
        return r;
    }

    HRESULT DBK_CALL attachProcess(DbkProcId_t* dbkPid, IDbkProcClntOps* callBacks, DbkHostId_t host, uint32_t pid,
                                   uint32_t eventId, LPSTR symPath, DbkDebugAs_t dbgAs) override {
        logLine("attachProcess host=%u pid=%u event=%u sym=%s dbgAs=%u ops=%s", host, pid, eventId, orNull(symPath),
                unsigned(dbgAs), callBacks ? "given" : "null");
        HRESULT r = HRESULT(scriptWord("attachProcess.result", 0));
        *dbkPid = r == 0 ? ++lastPid : 0;
        // Attached processes share the numbering with created ones: a create followed by an attach
        // gives 1 and 2.
        if (*dbkPid) procFor(*dbkPid)->ops = callBacks;
        return r;
    }

    HRESULT DBK_CALL getProc(DbkProcId_t id, IDbkProc** dbkProc) override {
        logLine("getProc %u", id);
        // find is used instead of operator[], which would insert an empty entry for an unknown id.
        auto it = procs.find(id);
        *dbkProc = it == procs.end() ? nullptr : it->second;
        return *dbkProc ? 0 : HRESULT(0xE0000009u);
    }

    HRESULT DBK_CALL getLastErrInfo(DbkErrInfo* info) override {
        logLine("getLastErrInfo size=%d", info->dbkErrInfoStructSize);
        info->errVal = 0xE0010005u;
        info->errCode = 5;
        // This kind tells the client which part of errInfo to read, so it has to match the
        // osErrInfo filled in below.
        info->errInfoTy = DbkErrInfoTy_OS_ERR;
        info->errNum = 42;
        info->errInfo.osErrInfo.osErrNum = 1234;
        return 0;
    }

    HRESULT DBK_CALL destruct() override {
        logLine("destruct");
        return 0;
    }

    HRESULT DBK_CALL getOpt(DbkOption* opt) override {
        logLine("getOpt code=%u", unsigned(opt->optionCode));
        if (opt->optionCode == DbkProcOpt_STOP_ON_1STCHANCE_EXCPT) {
            auto& r = opt->optionSetting.stopOn1stChanceExcpt;
            std::string ranges = script()["ranges"];
            int32_t n = 0;
            for (size_t pos = 0; pos < ranges.size();) {
                size_t comma = ranges.find(',', pos);
                std::string one = ranges.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
                // A range is stored only while the caller's array has room, but each one is
                // counted. With "1-5,0x10-0x20" and nRanges 1, only 1 to 5 is stored and
                // nRangesSet becomes 2, which tells the caller the size it needs.
                if (n < r.nRanges && r.ranges) {
                    r.ranges[n].lowVal = uint32_t(std::strtoul(one.c_str(), nullptr, 0));
                    // The high value starts after the dash: in "0x10-0x20" the dash is at 4, so
                    // parsing starts at 5. Without a dash, find gives npos, adding 1 wraps to 0,
                    // and "7" becomes the range 7 to 7.
                    r.ranges[n].highVal = uint32_t(std::strtoul(one.c_str() + one.find('-') + 1, nullptr, 0));
                }
                ++n;
                if (comma == std::string::npos) break;
                pos = comma + 1;
            }
            r.nRangesSet = n;
        } else {
            opt->optionSetting.monitorSpawnedProcs.onOff = TRUE;
        }
        return HRESULT(scriptWord("getOpt.result", 0));
    }

    HRESULT DBK_CALL setOpt(DbkOption* opt) override {
        // The value is read as the on/off member whatever the option is. For the monitoring option
        // that number also selects an action, and 0 or 1 match none.
        logLine("setOpt code=%u value=%d", unsigned(opt->optionCode), opt->optionSetting.monitorSpawnedProcs.onOff);
        if (opt->optionCode == DbkOpt_MONITOR_SPAWNED_PROCS)
            action(DbkProcId_t(opt->optionSetting.monitorSpawnedProcs.onOff));
        return 0;
    }

    HRESULT DBK_CALL getOsProcs(DbkHostId_t hostId, DbkDebugAs_t dbgAs, IDbkOsProcInfo** p) override {
        logLine("getOsProcs host=%u dbgAs=%u", hostId, unsigned(dbgAs));
        *p = scriptWord("getOsProcs.none", 0) ? nullptr : &osProcs;
        return 0;
    }

    // The number selects an action and no process is removed, so getProc still finds them all. The
    // action's callbacks are finished before the scripted result is returned.
    HRESULT DBK_CALL destroyProcess(DbkProcId_t n) override {
        logLine("destroyProcess %u", n);
        action(n);
        return HRESULT(scriptWord("destroyProcess.result", 0));
    }

    void action(DbkProcId_t n) {
        switch (n) {
            case 1000: {
                std::vector<UINT> msgs;
                std::string list = script()["post"];
                for (const char* p = list.c_str(); *p;) {
                    char* end = nullptr;
                    msgs.push_back(UINT(std::strtoul(p, &end, 10)));
                    // Skips the one character that ended the number, or stays on the terminator so
                    // that the loop ends. "1800,1801" gives two messages, and an empty list gives
                    // none.
                    p = *end ? end + 1 : end;
                }
                HWND target = wnd;
                // The join means all messages are queued before the action returns. They must be
                // posted, not sent: a sent message would wait for the window's thread, which may
                // be the one blocked in this join.
                std::thread([target, msgs] {
                    for (UINT m : msgs) PostMessageA(target, m, 0, 0);
                }).join();
                break;
            }
            case 1001:
            case 1002: {
                // 0x77 marks an answer nobody wrote and is logged as 119. Action 1002 passes no
                // pointer, so it shows 119 every time.
                DbkMsgBtn_t answer = DbkMsgBtn_t(0x77);
                HRESULT r = ops->msgBox("T", "M", "Q", 6, n == 1001 ? &answer : nullptr);
                logLine("msgBox result=%u answer=%u", unsigned(r), unsigned(answer));
                break;
            }
            case 1003: {
                // Static, so the pointer stays valid if the client keeps it. It isn't entered in
                // procs, so getProc(999) doesn't find it.
                static ScriptedProc stranger(999);
                logLine("ntfyProcObjectDeleted result=%u", unsigned(ops->ntfyProcObjectDeleted(&stranger)));
                break;
            }
            case 1004:
                logLine("ntfyProcObjectDeleted result=%u", unsigned(ops->ntfyProcObjectDeleted(firstProc)));
                break;
            case 1005: {
                // The starting value separates three outcomes in the log: still 0x1234 is
                // "untouched", null is "none", and anything else is a module handle logged by its
                // file name.
                DbkHMODULE module = DbkHMODULE(uintptr_t(0x1234));
                HRESULT r = ops->evalDllHandle(DbkEvalTy_t(scriptWord("evalKind", 4)), &module);
                char name[MAX_PATH] = "none";
                if (module == DbkHMODULE(uintptr_t(0x1234)))
                    std::strcpy(name, "untouched");
                else if (module)
                    GetModuleFileNameA(module, name, sizeof name);
                logLine("evalDllHandle result=%u module=%s", unsigned(r), name);
                break;
            }
            case 1006: {
                DbkErrInfo info{};
                info.dbkErrInfoStructSize = sizeof info;
                info.errVal = 0xE0000005u;
                info.errCode = 5;
                info.errNum = 9;
                // Separate statements again fix the order in which the client receives the three
                // callbacks.
                unsigned a = unsigned(ops->apiComplete(&info));
                unsigned e = unsigned(ops->eventsPending());
                unsigned h = unsigned(ops->ntfyHostDisconnected(7));
                logLine("callbacks apiComplete=%u eventsPending=%u ntfyHostDisconnected=%u", a, e, h);
                break;
            }
        }
    }

    IDbkSessionClntOps* ops = nullptr;
    HWND wnd = nullptr;
    DbkProcId_t lastPid = 0;
    std::map<DbkProcId_t, ScriptedProc*> procs;
    ScriptedProc* firstProc = nullptr;
    ScriptedOsProcs osProcs;
};

// The window procedure gets no session pointer, so it finds the session here. The newest one
// created takes over the window message actions.
ScriptedSession* lastSession = nullptr;

// Declared before the window procedure but defined here, where ScriptedSession is complete. A
// missing or zero entry means no action.
void runWndMsgAction() {
    if (uint32_t a = scriptWord("wndmsg.action", 0); a && lastSession) lastSession->action(DbkProcId_t(a));
}

struct Factory : Counted<IClassFactory> {
    Factory() : Counted(IID_IClassFactory) {}
    HRESULT DBK_CALL CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        logLine("CreateInstance outer=%s iid=%s", outer ? "given" : "null",
                IsEqualIID(iid, IID_IDbkSession) ? "IDbkSession" : "other");
        if (!IsEqualIID(iid, IID_IDbkSession)) return E_NOINTERFACE;
        // Each request makes a new session whose count starts at 1. That reference goes to the
        // caller, so there's no AddRef. For another interface the call fails before this and the
        // out isn't written.
        lastSession = new ScriptedSession;
        *out = static_cast<IDbkSession*>(lastSession);
        return S_OK;
    }
    HRESULT DBK_CALL LockServer(BOOL) override { return S_OK; }
};

}  // namespace

void scriptedLog(const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through "%s" because it may contain percent signs from client data,
    // which must not be read as a format.
    logLine("%s", text);
}

// Gives the other scripted objects access to the script, since scriptWord is visible only in this
// file.
uint32_t scriptedWord(const char* key, uint32_t fallback) { return scriptWord(key, fallback); }

// The handle is returned unchanged, and the word is logged only as "given" or "0", since its value
// can differ from run to run.
extern "C" __declspec(dllexport) void* _setLogFileH(void* handle, bool isRemote, uint32_t word) {
    logLine("setLogFileH remote=%d word=%s", int(isRemote), word ? "given" : "0");
    return handle;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    static Factory factory;
    // What the worker set for the kernel before loading it.
    const char* served = std::getenv("DBK_RDBGSRV");
    // Logged before the checks, so refused requests leave a line too.
    logLine("classobject DBK_RDBGSRV=%s", served ? served : "(unset)");
    // The class is checked before the interface, so a wrong class gives CLASS_E_CLASSNOTAVAILABLE
    // whatever interface was asked for. On success the one static factory is returned; its Release
    // only counts and destroys nothing.
    if (!IsEqualGUID(clsid, scriptedSessionClass)) return CLASS_E_CLASSNOTAVAILABLE;
    if (!IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(&factory);
    return S_OK;
}
