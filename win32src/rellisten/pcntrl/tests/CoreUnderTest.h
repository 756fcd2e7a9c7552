// The process-control core served in process, as the tests drive it: commands in, replies and
// posted events out, over the stand-in runtime playing the fake program (Calc.exe calling Lib.dll).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "ChildProgram.h"
#include "MemoryStream.h"
#include "PCSAppDom.h"
#include "PCSModule.h"
#include "PCSProcState.h"
#include "PcsAlloc.h"
#include "StandInRuntime.h"
#include "WMCPCntrlCmd.h"
#include "WMCPCntrlReply.h"
#include "WMCPcntrlSrv.h"

struct PostedEvent {
    uint32_t kind, dbkPId;
    uintptr_t clientData;
    size_t replyBytesBefore;
    uint32_t appDomId = 0, dbkTId = 0;
};

class CoreUnderTest : public WMCPcntrlSrv {
public:
    CoreUnderTest() : WMCPcntrlSrv(8) {
        stream = new MemoryStream;
        channel.stream = stream;
        pcntrlSrv = this;
    }
    void run() override {}
    // postFails: the client's event connection is gone, nothing is posted.
    bool postMsg(uint32_t kind, uint32_t pid, uint32_t appDomId, uint32_t dbkTId, void* data) override {
        if (postFails) return false;
        posted.push_back({kind, pid, uintptr_t(data), stream->written.size(), appDomId, dbkTId});
        return true;
    }
    bool postFails = false;
    void mkWaitHandleVec() override { ++waitVecBuilds; }

    // Sends one command and answers the reply the core wrote (none for no reply).
    std::unique_ptr<WMCPCntrlReply> send(WMCPCntrlCmd& cmd) {
        auto* out = new MemoryStream;
        WMCPCntrlEndPoint client(out);
        cmd.put(client);
        stream->addChunk(out->written);
        stream->written.clear();
        serveCommand();
        lastReply = stream->written;
        if (lastReply.empty()) return nullptr;
        auto* in = new MemoryStream;
        in->addChunk(lastReply);
        replyEnd = std::make_unique<WMCPCntrlEndPoint>(in);
        uint32_t code = 0;
        if (!replyEnd->getU32(code)) return nullptr;
        std::unique_ptr<WMCPCntrlReply> r(WMCPCntrlReply::create(code));
        if (!r || !r->readRest(*replyEnd)) return nullptr;
        return r;
    }

    // Sends words as they are, for codes no client sends.
    void sendWords(std::initializer_list<uint32_t> words) {
        std::vector<uint8_t> bytes;
        for (uint32_t w : words)
            for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> (8 * i)));
        stream->addChunk(bytes);
        stream->written.clear();
        serveCommand();
        lastReply = stream->written;
    }

    MemoryStream* stream;
    std::vector<PostedEvent> posted;
    std::vector<uint8_t> lastReply;
    std::unique_ptr<WMCPCntrlEndPoint> replyEnd;
    int waitVecBuilds = 0;
};

inline constexpr uint32_t invalidRequest = 0xE0000009;

inline std::string standInDir() { return testchild::binDir() + "standin"; }

// The debuggees: 4242 runs Calc.exe with Lib.dll in domain 1, a module held in memory (base 0) and
// threads; 4343 has one thread.
inline const char* const coreDescription = R"({"processes": [
    {"id": 4242,
     "domains": [{"id": 1, "name": "Calc.exe"}],
     "modules": [{"name": "C:\\app\\Calc.exe", "file": "Calc.exe", "base": 4194304, "domain": 1},
                 {"name": "C:\\app\\Lib.dll", "file": "Lib.dll", "base": 268435456, "domain": 1},
                 {"name": "<unknown>", "base": 536870912, "domain": 1},
                 {"name": "Dyn.dll", "base": 0, "domain": 1,
                  "mvid": [17, 17, 17, 17, 34, 34, 51, 51, 1, 2, 3, 4, 120, 86, 52, 18]}],
     "threads": [{"id": 11}, {"id": 12}, {"id": 13}, {"id": 14}, {"id": 21}, {"id": 501},
                 {"id": 41, "chains": [[{"module": "C:\\app\\Calc.exe", "method": "Add", "il": 10},
                                        {"module": "C:\\app\\Calc.exe", "method": "Main", "il": 11}],
                                       [],
                                       [{"module": "C:\\app\\Calc.exe", "method": "Main", "il": 12}]]}]},
    {"id": 4343, "threads": [{"id": 31}]}]})";

class CoreWithDebuggee : public testing::Test {
protected:
    void SetUp() override {
        srv.corDbg = &rt.corDebug;
        state = pcsNew<PCSProcState>(4242u, HANDLE(nullptr), 7u, nullptr, &rt.process(4242));
        srv.procList.append(state);
        state->addAppDom(&rt.domain(4242, 1));
        calc = state->addModule(&calcModule, 1);
        lib = state->addModule(&rt.module(4242, L"C:\\app\\Lib.dll"), 1);
    }
    // The debuggees' states go first: they release the stand-ins they hold.
    void TearDown() override {
        srv.procList.clear();
        pcntrlSrv = nullptr;
    }
    mdToken calcToken(uint32_t table, const char* name) { return calcModule.import.findToken(table, name); }
    // A thread of the description, held by the state it is added to.
    FakeThread& thread(DWORD processId, DWORD id) {
        FakeThread& t = rt.thread(processId, id);
        t.AddRef();
        return t;
    }
    // A stand-in that lives as long as the test's debuggees.
    template <class T, class... A>
    T& keep(A&&... args) {
        auto p = std::make_shared<T>(std::forward<A>(args)...);
        kept.push_back(p);
        return *p;
    }

    std::vector<std::shared_ptr<void>> kept;
    StandInRuntime rt{coreDescription, standInDir()};
    FakeLog& log = rt.log;
    FakeModule& calcModule = rt.module(4242, L"C:\\app\\Calc.exe");
    CoreUnderTest srv;
    PCSProcState* state = nullptr;
    PCSModule* calc = nullptr;
    PCSModule* lib = nullptr;
};
