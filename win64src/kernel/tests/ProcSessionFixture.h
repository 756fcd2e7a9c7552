// A real Win64 session beside the stand-in server, which logs every command: recording process
// and thread clients, stand-in handlers for those a test wants to replace, and the fixture that
// feeds debug events of a made-up debuggee through the session.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "ChildProgram.h"
#include "DbkProcAddr64.h"
#include "Fixtures.h"
#include "IBrevkern64.h"
#include "ProcHandlerMakers.h"
#include "StartProcAux.h"
#include "W64EvHndlr.h"
#include "W64Proc.h"

namespace w64test::procsession {

using namespace w64;

using Log = std::vector<std::string>;
using Lines = std::vector<std::string>;

using testchild::binDir;
using testchild::selfPath;

// One command as the stand-in logged it.
struct Logged {
    unsigned op = 0;
    std::vector<uint8_t> aux;
    PCU rec{};
};

inline std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

class ProcClient : public IDbkProcClntOps {
public:
    explicit ProcClient(Log& log) : log(log) {}
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ++refs; }
    ULONG DBK_CALL Release() override { return --refs; }
    HRESULT DBK_CALL ntfyNewEventLogData() override { return S_OK; }
    HRESULT DBK_CALL ntfyProcGone() override {
        log.push_back("ntfyProcGone");
        return S_OK;
    }
    HRESULT DBK_CALL ntfyThreadGone(DbkThreadId_t) override {
        log.push_back("ntfyThreadGone");
        return S_OK;
    }
    HRESULT DBK_CALL ntfyNewThread(DbkThreadId_t, IDbkThreadClntOps** ops) override {
        log.push_back("ntfyNewThread");
        if (threadOps) threadOps->AddRef();
        if (ops) *ops = threadOps;
        return S_OK;
    }
    HRESULT DBK_CALL stopOnFirstAddr(const DbkProcAddr_t*, IDbkThread*, DbkShouldStop_t*) override { return S_OK; }
    HRESULT DBK_CALL addrToString(const DbkProcAddr_t*, uint32_t, LPSTR, uint32_t, int32_t*) override { return S_OK; }
    HRESULT DBK_CALL ntfyEvaluatorDelta(DbkEvalTy_t, BOOL, IDbkEvaluatorClntOps**) override { return S_OK; }
    HRESULT DBK_CALL ntfyModulePreLoad(LPSTR, BOOL*, LPSTR*) override { return S_OK; }
    Log& log;
    int refs = 1;
    IDbkThreadClntOps* threadOps = nullptr;
};

class ThreadClient : public IDbkThreadClntOps {
public:
    explicit ThreadClient(Log& log) : log(log) {}
    HRESULT DBK_CALL QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG DBK_CALL AddRef() override { return ++refs; }
    ULONG DBK_CALL Release() override { return --refs; }
    HRESULT DBK_CALL ntfyThread(DbkThreadEv_t ev) override {
        log.push_back("ntfyThread " + std::to_string(int(ev)));
        return S_OK;
    }
    HRESULT DBK_CALL ntfy1stChanceException(uint32_t, uint32_t, int32_t*) override { return S_OK; }
    Log& log;
    int refs = 1;
};

// Stands in for the run handler and the init handler, which belong to later parts of the kernel:
// each proposes that the process goes on and completes; the init handler also marks the process
// mapped, as the real one does once the debuggee has started.
class GoOnHndlr : public W64EvHndlr {
public:
    GoOnHndlr(W64EventProcess& p, EvHndlrOp_t op, Log& log) : W64EvHndlr(p.eventProc(), op), proc(p), log(log) {}
    EvHndlrState_t start(DbkRetVal&) override {
        log.push_back(std::string("start ") + (op == EvHndlrOp_WIN64_PROC_RUN ? "run" : "other"));
        proc.setProcContinue(ContVal_CONTINUE, 0);
        state = EvHndlrState_COMPLETED;
        return EvHndlrState_COMPLETED;
    }
    void advance(DbgEvent*) override {}
    void cancel() override { state = EvHndlrState_COMPLETED; }
    W64EventProcess& proc;
    Log& log;
};

class MappingInitHndlr : public ProcInitEvHndlr {
public:
    MappingInitHndlr(W64EventProcess& p, Log& log)
        : ProcInitEvHndlr(p.eventProc(), EvHndlrOp_WIN64_PROC_INIT), proc(p), log(log) {}
    EvHndlrState_t start(DbkRetVal&) override {
        log.push_back("start init");
        iProc->_procState = DbkPState_MAPPED;
        iProc->evHndlrMgr()->procInitHndlr = nullptr;
        proc.setProcContinue(ContVal_CONTINUE, 0);
        state = EvHndlrState_COMPLETED;
        return EvHndlrState_COMPLETED;
    }
    bool addHndlr(EvHndlr*, DbkRetVal&) override { return false; }
    void advance(DbgEvent*) override {}
    void cancel() override {}
    W64EventProcess& proc;
    Log& log;
};

// A handler that keeps running on one thread (as a step does) until the manager goes.
class ThreadBoundHndlr : public W64EvHndlr {
public:
    ThreadBoundHndlr(IProc* p, EvHndlrOp_t op, IThread* t) : W64EvHndlr(p, op), thread(t) {}
    EvHndlrState_t start(DbkRetVal&) override { return EvHndlrState_ACTIVE; }
    IThread* inThread() override { return thread; }
    void advance(DbgEvent*) override {}
    void cancel() override { state = EvHndlrState_COMPLETED; }
    IThread* thread;
};

class GoOnMakers : public ProcHandlerMakers {
public:
    explicit GoOnMakers(Log& log) : log(log) { previous = setProcHandlerMakers(this); }
    ~GoOnMakers() override { setProcHandlerMakers(previous); }
    EvHndlr* newProcRunHndlr(W64EventProcess& p, bool, bool) override {
        return new GoOnHndlr(p, EvHndlrOp_WIN64_PROC_RUN, log);
    }
    ProcInitEvHndlr* newProcInitHndlr(W64EventProcess& p, W64EventThread*) override {
        return new MappingInitHndlr(p, log);
    }
    Log& log;
    ProcHandlerMakers* previous;
};

// Only the init handler is a stand-in (it marks the process mapped); run and steps are the
// kernel's own.
class MappingMakers : public ProcHandlerMakers {
public:
    explicit MappingMakers(Log& log) : log(log) { previous = setProcHandlerMakers(this); }
    ~MappingMakers() override { setProcHandlerMakers(previous); }
    ProcInitEvHndlr* newProcInitHndlr(W64EventProcess& p, W64EventThread*) override {
        return new MappingInitHndlr(p, log);
    }
    Log& log;
    ProcHandlerMakers* previous;
};

// A session started in this test program beside the stand-in server, which logs every command.
class W64ProcTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        tmp = dir;
        static int serial = 0;
        logPath =
            tmp + "standin_proc_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++serial) + ".log";
        DeleteFileA(logPath.c_str());
        SetEnvironmentVariableA("BREVSRV_STANDIN_LOG", logPath.c_str());
    }
    void TearDown() override {
        // The kernel does not wait for the answers of some commands; a stand-in still at them when
        // the test ends would log them into the next test's log.
        if (session && session->w64PCntrl()) session->w64PCntrl()->collectReplies();
        // The session's own release would end the stand-in, and this program with it.
        delete session;
        SetEnvironmentVariableA("BREVSRV_STANDIN_LOG", nullptr);
        SetEnvironmentVariableA("BREVSRV_STANDIN", nullptr);
        DeleteFileA(logPath.c_str());
    }
    void start(const char* script) {
        SetEnvironmentVariableA("BREVSRV_STANDIN", script);
        session = new IBrevkern64((binDir() + "standin\\brevkern64.dll").c_str());
        // The window class is this program's, as it is the library's in a kernel host.
        IBrevkern64::moduleHandle = GetModuleHandleA(nullptr);
        ASSERT_TRUE(session->internalStart(&client, DbkEventSync_t(0), nullptr).isOk());
    }
    // The stand-in logs each command before it answers it, and the kernel does not wait for the
    // answers of some: once every answer is in, the log holds every command sent.
    void settle() {
        if (session && session->w64PCntrl()) {
            EXPECT_TRUE(session->w64PCntrl()->collectReplies());
        }
    }
    std::vector<Logged> logged(PCntrlCmdTy_t op) { return loggedOps(int(op)); }
    // Every command logged, in order.
    std::vector<Logged> loggedAll() { return loggedOps(-1); }
    // The commands logged with operation `op`, or all of them for -1.
    std::vector<Logged> loggedOps(int op) {
        settle();
        std::ifstream in(logPath);
        std::vector<Logged> all;
        std::string line;
        while (std::getline(in, line)) {
            Logged l;
            std::sscanf(line.c_str(), "op %u", &l.op);
            if (op >= 0 && l.op != unsigned(op)) continue;
            size_t a = line.find(" aux ");
            size_t r = line.find(" rec ");
            std::string auxPart = line.substr(a + 5, r - a - 5);
            auxPart = auxPart.substr(auxPart.find(' ') + 1);
            if (auxPart != "-") l.aux = fromHex(auxPart);
            std::vector<uint8_t> rec = fromHex(line.substr(r + 5));
            std::memcpy(&l.rec, rec.data(), rec.size() < sizeof l.rec ? rec.size() : sizeof l.rec);
            all.push_back(l);
        }
        return all;
    }
    // The memory writes, thread continuations and process event states logged since the last
    // clearLog, in order, one line each: "setmem <address> <bytes>", "cont <thread>[ step]",
    // "state <event state> <thread waited for>".
    Lines commandLines() {
        Lines out;
        for (const Logged& l : loggedAll()) {
            char buf[128];
            if (l.op == PCntrlCmd_SET_MEM) {
                std::string bytes;
                for (uint8_t b : l.aux) {
                    char h[4];
                    std::snprintf(h, sizeof h, "%02x", unsigned(b));
                    bytes += h;
                }
                std::snprintf(buf, sizeof buf, "setmem %llx %s", static_cast<unsigned long long>(l.rec.cmdSetMem.addr),
                              bytes.c_str());
            } else if (l.op == PCntrlCmd_THREAD_SET_CONT_PARM) {
                std::snprintf(buf, sizeof buf, "cont %d%s", int(l.rec.cmdThreadSetContParm.osTid),
                              l.rec.cmdThreadSetContParm.contVal == OSCont_SINGLE_STEP ? " step" : "");
            } else if (l.op == PCntrlCmd_SET_PROC_EVENT_STATE) {
                std::snprintf(buf, sizeof buf, "state %u %d", unsigned(l.rec.cmdSetProcessEventState.eventState),
                              int(l.rec.cmdSetProcessEventState.waitForTid));
            } else {
                continue;
            }
            out.push_back(buf);
        }
        return out;
    }
    // Forgets the commands logged so far.
    void clearLog() {
        settle();
        DeleteFileA(logPath.c_str());
    }
    W64Proc* proc(DbkProcId_t id) { return dynamic_cast<W64Proc*>(session->getProc(id)); }

    DbkProcId_t create(const char* args) {
        DbkProcId_t id = 0;
        std::string path = selfPath();
        HRESULT hr = session->createProcess(&id, &procClient, 0, path.data(), nullptr, const_cast<char*>(args), nullptr,
                                            nullptr, nullptr, DbkDebugAs_WIN64_NATIVE);
        EXPECT_EQ(uint32_t(hr), 0u);
        return id;
    }

    // One event record of the debuggee, through the session as the server's pipe would bring it.
    // excAddr: the exception's address when it is not rip (an int3's is one before the rip).
    void event(DbkProcId_t id, DWORD code, DWORD osTid, uint64_t rip = 0, DWORD excCode = 0, bool firstChance = true,
               uint64_t excAddr = 0) {
        DEBUG_EVENT ev{};
        ev.dwDebugEventCode = code;
        ev.dwProcessId = 900;
        ev.dwThreadId = osTid;
        if (code == CREATE_PROCESS_DEBUG_EVENT) {
            ev.u.CreateProcessInfo.lpBaseOfImage = reinterpret_cast<void*>(0x140000000ull);
            // Where the kernel goes to the OS directly, this program stands in for the debuggee.
            ev.u.CreateProcessInfo.hProcess = GetCurrentProcess();
        }
        if (code == EXCEPTION_DEBUG_EVENT) {
            ev.u.Exception.ExceptionRecord.ExceptionCode = excCode;
            ev.u.Exception.ExceptionRecord.ExceptionAddress = reinterpret_cast<void*>(excAddr ? excAddr : rip);
            ev.u.Exception.dwFirstChance = firstChance ? 1 : 0;
        }
        auto regs = std::make_unique<CONTEXT>();
        std::memset(regs.get(), 0, sizeof(CONTEXT));
        regs->Rip = rip;
        W64OSEvent os(id, ev, rip != 0 ? 1 : 0, *regs);
        session->processOSEvent(&os);
    }

    std::string tmp, logPath;
    TestClient client;
    Log log;
    ProcClient procClient{log};
    IBrevkern64* session = nullptr;
};

// A mapped debuggee with threads 100 and 200, both running, beside the stand-in server.
class TwoThreadProcTest : public W64ProcTest {
protected:
    void startTwoThreads() {
        start("startok");
        id = create("x");
        p = proc(id);
        ASSERT_NE(p, nullptr);
        event(id, CREATE_PROCESS_DEBUG_EVENT, 100, 0x140001000);
        event(id, CREATE_THREAD_DEBUG_EVENT, 200, 0x140001100);
        ASSERT_EQ(p->procState(), DbkPState_MAPPED);
        t100 = dynamic_cast<W64Thread*>(p->findThreadByOsId(100));
        t200 = dynamic_cast<W64Thread*>(p->findThreadByOsId(200));
        ASSERT_TRUE(t100 && t200);
    }

    // Code or data in the stand-in debuggee's memory.
    void write(uint64_t at, std::vector<uint8_t> bytes) {
        int32_t n = 0;
        ASSERT_TRUE(p->setMem(at, int32_t(bytes.size()), bytes.data(), &n).isOk());
    }

    DbkProcId_t id = 0;
    W64Proc* p = nullptr;
    W64Thread* t100 = nullptr;
    W64Thread* t200 = nullptr;
};

}  // namespace w64test::procsession
