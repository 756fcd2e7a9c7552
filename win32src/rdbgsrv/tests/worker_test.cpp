// The worker over raw sockets: start-up and handshakes, held kernel messages, nested callbacks,
// the evaluator library, and the assertions that end a worker.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DbkMethodCodes.h"
#include "WorkerProcess.h"

namespace {

constexpr uint32_t destroyProcessCode = 193;
constexpr uint32_t getOptCode = 198;
constexpr uint32_t held = 0xFFFFFFFFu;

// destroyProcess(n) asks the scripted kernel for its scripted action n.
void kernelAction(RawClient& c, uint32_t n) { c.request(1, destroyProcessCode, u32le(n)); }

TEST(Worker, StartsKernelAnnouncesEventPortAndEndsWhenApiCloses) {
    WorkerProcess w;
    {
        RawClient c(w.port(), 7);
        EXPECT_EQ(c.portWord, (Bytes{uint8_t(c.eventPort >> 8), uint8_t(c.eventPort), 0, 0}));
        c.eventHandshake();
        kernelAction(c, 1);
        c.expectReply(0);
    }
    EXPECT_EQ(w.wait(), 0u) << w.stderrText();
    EXPECT_TRUE(w.logHas("setLogFileH remote=1 word=given"));
    EXPECT_TRUE(w.logHas("CreateInstance outer=null iid=IDbkSession"));
    EXPECT_TRUE(w.logHas("start ops=clntops sync=1 ntfy=null"));
    EXPECT_TRUE(w.logHas("destroyProcess 1"));
}

TEST(Worker, KernelMessagesAreHeldAnnouncedAndDispatchedOnePerRequestInOrder) {
    WorkerProcess w({"post=1813,1814,1829,1830"});
    RawClient c(w.port(), 7);
    c.eventHandshake();
    kernelAction(c, 1000);
    c.expectReply(0);
    c.event.expect(u32le(7) + u32le(1814) + u32le(7) + u32le(1829), "held message records");
    // The other two went to the kernel at once; the held ones wait for the client.
    kernelAction(c, 1);
    c.expectReply(0);
    auto dispatched = [&] {
        std::vector<std::string> out;
        for (const auto& line : w.log())
            if (line.rfind("wndmsg", 0) == 0) out.push_back(line);
        return out;
    };
    EXPECT_EQ(dispatched(), (std::vector<std::string>{"wndmsg 1813", "wndmsg 1830"}));
    c.api.send(u32le(held) + u32le(4));
    c.api.expect(Bytes{0xFE, 0xFF, 0xFF, 0xFF}, "held answer");
    EXPECT_EQ(dispatched().back(), "wndmsg 1814");
    c.api.send(u32le(held) + u32le(4));
    c.api.expect(Bytes{0xFE, 0xFF, 0xFF, 0xFF}, "held answer");
    EXPECT_EQ(dispatched(), (std::vector<std::string>{"wndmsg 1813", "wndmsg 1830", "wndmsg 1814", "wndmsg 1829"}));
}

// The protocol has no login: a connection to the event port from another address than the API
// connection's is closed unanswered, and the worker waits on for its own client's.
TEST(Worker, TheEventConnectionIsTakenOnlyFromTheApiConnectionsAddress) {
    WorkerProcess w({"post=1814,1829"});
    RawClient c(w.port(), 7, nullptr, false);
    PeerSocket intruder = connectLoopback(c.eventPort, "127.0.0.3");
    // A worker that took it would greet it and wait for its answer: the time-out ends that wait.
    DWORD ms = 60000;
    setsockopt(intruder.sock(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    EXPECT_EQ(hexOf(intruder.recvToEnd()), "");
    c.openEvent();
    c.eventHandshake();
    kernelAction(c, 1000);
    c.expectReply(0);
    c.event.expect(u32le(7) + u32le(1814) + u32le(7) + u32le(1829), "held message records");
}

TEST(Worker, MsgBoxReachesTheClientWhichMayNestARequestFirst) {
    WorkerProcess w;
    RawClient c(w.port(), 7);
    c.eventHandshake();
    kernelAction(c, 1001);
    Bytes box = u32le(1) + u32le(210) + str("T") + str("M") + str("Q") + u32le(6);
    c.api.expect(box + u32le(uint32_t(box.size())), "msgBox callback");
    // A nested getOpt: its reply carries no trailer.
    c.request(1, getOptCode, u32le(5) + u32le(0));
    c.expectReply(0, u32le(5) + u32le(1));
    c.api.send(u32le(0) + u32le(0x23) + u32le(2));
    c.expectReply(0);
    EXPECT_TRUE(w.logHas("msgBox result=35 answer=2"));
    // Without an out parameter the pressed button is read and dropped.
    kernelAction(c, 1002);
    c.api.expect(box + u32le(uint32_t(box.size())), "msgBox callback");
    c.api.send(u32le(0) + u32le(0) + u32le(4));
    c.expectReply(0);
    EXPECT_TRUE(w.logHas("msgBox result=0 answer=119"));
}

TEST(Worker, SessionCallbacksAreForwardedWithTheirArguments) {
    WorkerProcess w;
    RawClient c(w.port(), 7);
    c.eventHandshake();
    kernelAction(c, 1006);
    Bytes complete = u32le(1) + u32le(206) + u32le(0xE0000005u) + u32le(5) + u32le(0) + u32le(9);
    c.api.expect(complete + u32le(uint32_t(complete.size())), "apiComplete");
    c.api.send(u32le(0) + u32le(0x21));
    c.api.expect(u32le(1) + u32le(208) + u32le(8), "eventsPending");
    c.api.send(u32le(0) + u32le(0x22));
    c.api.expect(u32le(1) + u32le(211) + u32le(7) + u32le(12), "ntfyHostDisconnected");
    c.api.send(u32le(0) + u32le(0x24));
    c.expectReply(0);
    EXPECT_TRUE(w.logHas("callbacks apiComplete=33 eventsPending=34 ntfyHostDisconnected=36"));
}

TEST(Worker, AFailedCreateAnswersWithAStubThatHasNoProcess) {
    WorkerProcess w({"createProcess.result=0xE0000001"});
    RawClient c(w.port(), 7);
    c.eventHandshake();
    Bytes empty = u32le(1) + Bytes{0};
    Bytes noEnv = u32le(0) + u32le(1) + Bytes{0, 0};
    c.request(1, 192, u32le(5) + u32le(0) + str("x.exe") + empty + empty + noEnv + empty + empty + u32le(1));
    c.expectReply(0xE0000001u, u32le(0) + u32le(2));
    // dbkProcId on that stub.
    c.request(2, 135);
    c.expectReply(0xE0000009u, u32le(0));
    EXPECT_FALSE(w.logHas("proc 0 dbkProcId"));
}

TEST(Worker, EvaluatorLibrariesAreLoadedInTheWorker) {
    {
        WorkerProcess w({"evalKind=4"});
        RawClient c(w.port(), 7);
        c.eventHandshake();
        kernelAction(c, 1005);
        c.expectReply(0);
        EXPECT_TRUE(w.logHas("evalDllHandle result=0 module=none"));
    }
    {
        WorkerProcess w({"evalKind=0"});
        RawClient c(w.port(), 7);
        c.eventHandshake();
        kernelAction(c, 1005);
        c.expectReply(0);
        bool found = false;
        for (auto line : w.log()) {
            for (auto& ch : line) ch = char(toupper(ch));
            if (line.rfind("EVALDLLHANDLE RESULT=0 MODULE=", 0) == 0 &&
                line.find("EVALUATOR_FIXTURE\\QUORLEX32.DLL") != std::string::npos)
                found = true;
        }
        EXPECT_TRUE(found);
    }
}

// The text of every trace file in a folder.
std::string workerTraces(const std::string& folder) {
    std::string all;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*.log").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return all;
    do {
        std::ifstream in(folder + "\\" + fd.cFileName, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        all += text.str();
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return all;
}

// The compiler's evaluator libraries are not delivered: one that is missing costs only its
// evaluator. The worker traces the failed load with the library's name and the system's reason,
// answers without a module and serves the next request; a library
// installed meanwhile is found the next time the kernel asks.
TEST(Worker, AMissingEvaluatorLibraryIsTracedAnsweredAndLookedForAgain) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string later = std::string(temp) + "rdbgsrv_evaluators_" + std::to_string(GetCurrentProcessId());
    const std::string traceDir = later + "_trace";
    CreateDirectoryA(later.c_str(), nullptr);
    CreateDirectoryA(traceDir.c_str(), nullptr);
    char path[32768];
    DWORD n = GetEnvironmentVariableA("PATH", path, sizeof path);
    const std::string added = later + ";";
    SetEnvironmentVariableA("PATH", (added + std::string(path, n < sizeof path ? n : 0)).c_str());
    char self[MAX_PATH];
    std::string bin(self, GetModuleFileNameA(nullptr, self, MAX_PATH));
    bin.resize(bin.find_last_of('\\'));
    const std::string installed = later + "\\VARNEL32X.DLL";
    {
        // Only the worker traces: the variables are gone again once it has started.
        SetEnvironmentVariableA("DBK_DEBUG", "rcomm");
        SetEnvironmentVariableA("DBK_DEBUG_OUTDIR", traceDir.c_str());
        WorkerProcess w({"evalKind=1"});
        SetEnvironmentVariableA("DBK_DEBUG", nullptr);
        SetEnvironmentVariableA("DBK_DEBUG_OUTDIR", nullptr);
        RawClient c(w.port(), 7);
        c.eventHandshake();
        kernelAction(c, 1005);
        c.expectReply(0);
        EXPECT_TRUE(w.logHas("evalDllHandle result=0 module=none")) << w.stderrText();
        EXPECT_TRUE(CopyFileA((bin + "\\evaluator_fixture\\QUORLEX32.DLL").c_str(), installed.c_str(), FALSE));
        kernelAction(c, 1005);
        c.expectReply(0);
        bool found = false;
        for (auto line : w.log()) {
            for (auto& ch : line) ch = char(toupper(ch));
            found |= line.rfind("EVALDLLHANDLE RESULT=0 MODULE=", 0) == 0 &&
                     line.find("\\VARNEL32X.DLL") != std::string::npos;
        }
        EXPECT_TRUE(found);
        EXPECT_EQ(w.stderrText(), "");
    }
    EXPECT_NE(workerTraces(traceDir).find("evaluator library VARNEL32X.DLL not loaded: system error 126"),
              std::string::npos)
        << workerTraces(traceDir);
    // Gives the PATH back as the other tests of this program know it.
    n = GetEnvironmentVariableA("PATH", path, sizeof path);
    std::string now(path, n < sizeof path ? n : 0);
    if (size_t at = now.find(added); at != std::string::npos) now.erase(at, added.size());
    SetEnvironmentVariableA("PATH", now.c_str());
    DeleteFileA(installed.c_str());
    RemoveDirectoryA(later.c_str());
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((traceDir + "\\*.log").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do DeleteFileA((traceDir + "\\" + fd.cFileName).c_str());
        while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(traceDir.c_str());
}

// Methods of the session the worker does not carry, with arguments of any length (their layout
// is not known to it): each is read to its trailer and answered 0xE0000009 with no out values,
// and the next request is served as ever; the worker ends normally with its client.
TEST(Worker, MethodsNotCarriedAnswerNotOfferedAndTheNextRequestIsServed) {
    struct Case {
        const char* method;
        Bytes args;
    };
    const Case cases[] = {
        {"start", {}},
        {"connectToHost", u32le(3) + Bytes{'h', 'x', 0} + u32le(1) + Bytes{0}},
        // An argument word equal to the count of the bytes before it, with more to follow.
        {"getProcIds", u32le(8) + u32le(12) + Bytes{1}},
    };
    WorkerProcess w;
    {
        RawClient c(w.port(), 7);
        c.eventHandshake();
        for (const Case& k : cases) {
            SCOPED_TRACE(k.method);
            uint32_t code = dbkMethodCode("IDbkSession", k.method);
            ASSERT_NE(code, 0u);
            c.request(1, code, k.args);
            c.expectReply(0xE0000009u);
            kernelAction(c, 1);
            c.expectReply(0);
        }
    }
    EXPECT_EQ(w.wait(), 0u) << w.stderrText();
    EXPECT_EQ(w.stderrText().find("Assertion"), std::string::npos) << w.stderrText();
}

// Ways a worker ends through an assertion: the report on standard error names the condition
// and the line, and the line is the exit code.
struct EndCase {
    const char* name;
    std::vector<std::string> script;
    uint32_t eventReply;
    void (*drive)(RawClient&);
    const char* condition;
};

const EndCase endCases[] = {
    {"event answer 4", {}, 4, [](RawClient&) {}, "sig == 3"},
    {"held request with none pending", {}, 3, [](RawClient& c) { c.api.send(u32le(held) + u32le(4)); }, "nPendingMsgs"},
    {"trailer 8 too large",
     {},
     3,
     [](RawClient& c) { c.request(1, destroyProcessCode, u32le(1), 8); },
     "nWritten == nRead"},
    {"code 0", {}, 3, [](RawClient& c) { c.request(1, 0); }, "!\"invalid remote api\""},
    {"code of another interface", {}, 3, [](RawClient& c) { c.request(1, 131); }, "!\"invalid remote api\""},
    {"unknown object", {}, 3, [](RawClient& c) { c.request(5, 193, u32le(1)); }, "obj"},
    {"unrecognized evaluator",
     {"evalKind=2"},
     3,
     [](RawClient& c) { kernelAction(c, 1005); },
     "!\"unrecognized evaluator\""},
    {"deleted process without stub", {}, 3, [](RawClient& c) { kernelAction(c, 1003); }, "deletedProcBase"},
    // createProcess with a path of 2 GB announced: refused before anything is allocated.
    {"string beyond its bound",
     {},
     3,
     [](RawClient& c) { c.api.send(u32le(1) + u32le(192) + u32le(9) + u32le(0) + u32le(0x7FFFFFFF)); },
     "len <= maxStringBytes"},
};

TEST(Worker, AssertionsEndTheWorkerWithTheirLineAsExitCode) {
    for (const auto& e : endCases) {
        SCOPED_TRACE(e.name);
        WorkerProcess w(e.script);
        {
            RawClient c(w.port(), 7);
            c.eventHandshake(e.eventReply);
            e.drive(c);
            DWORD code = w.wait();
            std::string err = w.stderrText();
            EXPECT_EQ(err.rfind("title:", 0), 0u) << err;
            EXPECT_NE(err.find("Debugger Assertion Failure: \"" + std::string(e.condition) + "\""), std::string::npos)
                << err;
            EXPECT_EQ(int(code), w.reportedLine()) << err;
            EXPECT_GT(code, 0u);
        }
    }
}

TEST(Worker, AKernelClassThatCannotBeMadeEndsTheWorkerAtStart) {
    WorkerProcess w({}, "{00000000-0000-0000-0000-000000000001}");
    PeerSocket api = connectLoopback(w.port());
    api.send(Bytes{'r', 'd', 'b', 'g'});
    DWORD code = w.wait();
    std::string err = w.stderrText();
    EXPECT_NE(err.find("\"iDbk\""), std::string::npos) << err;
    EXPECT_EQ(int(code), w.reportedLine());
}

}  // namespace
