// Win64 threads and contexts over the real kernel-server client and the stand-in server: a
// process that owns them, an evaluator host that records its calls, and the stand-in's command
// log read back as records.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "ChildProgram.h"
#include "DisasmOwner.h"
#include "Fixtures.h"
#include "KernelServerProtocol.h"
#include "W64EvalHost.h"
#include "W64PCntrl.h"
#include "W64TContext.h"
#include "W64Thread.h"
#include "W64ThreadOwner.h"

namespace w64test {

using namespace w64;

using testchild::binDir;

// One command as the stand-in logged it.
struct LoggedCmd {
    unsigned op = 0;
    PCU rec{};
};

inline std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The byte pattern the stand-in answers GET_REGS with for a thread.
inline CONTEXT standinContext(uint32_t osTid) {
    CONTEXT c;
    auto* b = reinterpret_cast<uint8_t*>(&c);
    for (size_t i = 0; i < sizeof c; ++i) b[i] = uint8_t(osTid + i);
    return c;
}

// A process with just what its threads need: the stand-in server's client, a module map of
// ranges, debuggee memory as a byte map, an exception record and an evaluator per address.
class W64ThreadOwnerProc : public TestProc, public W64ThreadOwner, public DisasmProcess {
public:
    W64ThreadOwnerProc(IDbk* s, W64PCntrl& pc) : TestProc(s, 1, nullptr), pc(pc) {}

    IProc& iProc() override { return *this; }
    DisasmProcess& disasmProcess() override { return *this; }
    W64PCntrl& pCntrl() override { return pc; }
    W64Thread* reportingThread() override { return reporting; }
    const EXCEPTION_RECORD& currExcptRecord() override { return excpt; }
    bool isThreadAlreadyRunning(uint32_t osTid) override { return osTid == runningTid; }
    bool findModuleRange(uint64_t addr, uint32_t& flags) override {
        for (const auto& r : ranges)
            if (addr >= r.start && addr < r.end) {
                flags = r.flags;
                return true;
            }
        return false;
    }
    IEvaluator* evaluatorAtAddr(const DbkProcAddr_t& addr) override {
        askedAt.push_back(addr);
        return atAddr;
    }

    HRESULT underApiLock(const char*, DbkTimingInfo&, const std::function<HRESULT()>& body) override { return body(); }
    DbkRetVal getMem(uint64_t address, int32_t length, uint8_t* buf, int32_t* bytesRead) override {
        int32_t n = 0;
        while (n < length && mem.count(address + uint64_t(n))) {
            buf[n] = mem[address + uint64_t(n)];
            ++n;
        }
        *bytesRead = n;
        return DbkRetVal();
    }
    int getNearestSymName(const DbkProcAddr_t&, char*, int32_t) override { return 0; }
    DbkProcTy_t procType() override { return DbkProcTy_WIN64_NATIVE; }
    const char* disasmHexConstFormat() override { return nullptr; }

    struct Range {
        uint64_t start, end;
        uint32_t flags;
    };
    W64PCntrl& pc;
    W64Thread* reporting = nullptr;
    EXCEPTION_RECORD excpt{};
    uint32_t runningTid = 0;
    std::vector<Range> ranges;
    std::map<uint64_t, uint8_t> mem;
    IEvaluator* atAddr = nullptr;
    std::vector<DbkProcAddr_t> askedAt;
};

// An evaluator host that answers every evaluation with "42" and records what it was asked.
class TestHost : public TestEvaluator, public W64EvalHost {
public:
    TestHost(IProc* p, DbkEvalTy_t ty) : TestEvaluator(p, ty) {}
    DbkRetVal doEvaluate(IDbkThread* thread, LPSTR expr, LPSTR resultStr, uint32_t resultStrSize, int32_t*, int32_t,
                         const CodePos& sp, LPSTR, DbkProcAddr_t*, int32_t*, LPSTR, uint32_t,
                         int32_t* evaluatorResultVal) override {
        exprs.push_back(expr ? expr : "");
        threads.push_back(thread);
        positions.push_back(sp);
        if (resultStr && resultStrSize) std::snprintf(resultStr, resultStrSize, "42");
        if (evaluatorResultVal) *evaluatorResultVal = 0;
        return DbkRetVal();
    }
    uint64_t fCallWrapperAddr() override { return wrapper; }
    void setEvalThread(IDbkThread* thread) override { evalThread = thread; }
    void setOstrelFCallWrapper() override { wrapper = 0x7000; }
    HRESULT DBK_CALL evalCondition(IDbkThread* thread, LPSTR expr, LPSTR, uint32_t, int32_t* result) override {
        exprs.push_back(expr ? expr : "");
        threads.push_back(thread);
        if (result) *result = 1;
        return S_OK;
    }

    HRESULT DBK_CALL modify(IDbkThread* thread, LPSTR valueStr, LPSTR, uint32_t, int32_t*) override {
        modified.push_back(valueStr ? valueStr : "");
        threads.push_back(thread);
        return S_OK;
    }

    std::vector<std::string> exprs;
    std::vector<std::string> modified;
    std::vector<IDbkThread*> threads;
    std::vector<CodePos> positions;
    IDbkThread* evalThread = nullptr;
    uint64_t wrapper = 0;
};

// A fresh stand-in server with its command log, a session and a process for each test.
class ThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        static int serial = 0;
        logPath = std::string(dir) + "standin_thread_" + std::to_string(GetCurrentProcessId()) + "_" +
                  std::to_string(++serial) + ".log";
        DeleteFileA(logPath.c_str());
        SetEnvironmentVariableA("BREVSRV_STANDIN_LOG", logPath.c_str());
        SetEnvironmentVariableA("BREVSRV_STANDIN", "");
        pc = std::make_unique<W64PCntrl>((binDir() + "standin\\brevsrv64.dll").c_str(), nullptr);
        ASSERT_TRUE(pc->isOk());
        session = new TestSession;
        proc = new W64ThreadOwnerProc(session, *pc);
    }
    void TearDown() override {
        for (W64Thread* t : made) t->DbkRelease();
        proc->Release();
        static_cast<IDbkSession*>(session)->Release();
        SetEnvironmentVariableA("BREVSRV_STANDIN_LOG", nullptr);
        DeleteFileA(logPath.c_str());
    }

    W64Thread* newThread(uint32_t osTid, DbkTState_t state = DbkTState_STOPPED) {
        auto* t = new W64Thread(*session, *proc, session->newDbkThreadId(), osTid, nullptr);
        t->threadState(state);
        made.push_back(t);
        return t;
    }

    // The commands sent so far, in order. The stand-in logs each command before it answers it, and
    // the continue records are not waited for: once every answer is in, the log holds them all.
    std::vector<LoggedCmd> commands() {
        EXPECT_TRUE(pc->collectReplies());
        std::ifstream in(logPath);
        std::vector<LoggedCmd> all;
        std::string word, line;
        while (std::getline(in, line)) {
            LoggedCmd c;
            std::sscanf(line.c_str(), "op %u", &c.op);
            size_t at = line.find(" rec ");
            if (at != std::string::npos) {
                std::vector<uint8_t> bytes = fromHex(line.substr(at + 5));
                std::memcpy(&c.rec, bytes.data(), bytes.size() < sizeof c.rec ? bytes.size() : sizeof c.rec);
            }
            all.push_back(c);
        }
        return all;
    }
    std::vector<LoggedCmd> commands(PCntrlCmdTy_t op) {
        std::vector<LoggedCmd> out;
        for (const LoggedCmd& c : commands())
            if (c.op == unsigned(op)) out.push_back(c);
        return out;
    }

    std::string logPath;
    std::unique_ptr<W64PCntrl> pc;
    TestSession* session = nullptr;
    W64ThreadOwnerProc* proc = nullptr;
    std::vector<W64Thread*> made;
};

}  // namespace w64test
