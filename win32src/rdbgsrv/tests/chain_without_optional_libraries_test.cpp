// The whole Win64 chain on a site that installed only the delivered files and the Win64 kernel
// host: neither the compiler's evaluator libraries nor the native sub-kernel are there. A missing
// evaluator costs evaluation, a missing sub-kernel native debugging; the Win64 process is debugged
// all the same. And the chain's fixed port: held by someone else under CI, the chain fails.
#include "ChainTest.h"
#include "DebuggeeListing.h"

#include <gtest/gtest-spi.h>

#include <cstring>

namespace {

int bareChainCount(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Drops from the PATH every folder of the test build that holds one of the optional libraries
// (an earlier test of this program may have put one there): the site has none of them.
std::string pathWithoutOptionalLibraries() {
    char old[32768];
    DWORD n = GetEnvironmentVariableA("PATH", old, sizeof old);
    std::string kept, path(old, n < sizeof old ? n : 0);
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find(';', start);
        if (end == std::string::npos) end = path.size();
        std::string entry = path.substr(start, end - start);
        if (!entry.empty() && entry.find("evaluator_fixture") == std::string::npos &&
            entry.find("kernvale_fixture") == std::string::npos) {
            if (!kept.empty()) kept += ';';
            kept += entry;
        }
        start = end + 1;
    }
    return kept;
}

class ChainWithoutOptionalLibraries : public ChainTest {
protected:
    ChainWithoutOptionalLibraries() {
        withSubKernel = false;
        withEvaluators = false;
    }
    void SetUp() override {
        char old[32768];
        DWORD n = GetEnvironmentVariableA("PATH", old, sizeof old);
        savedPath.assign(old, n < sizeof old ? n : 0);
        SetEnvironmentVariableA("PATH", pathWithoutOptionalLibraries().c_str());
        ChainTest::SetUp();
    }
    void TearDown() override {
        ChainTest::TearDown();
        SetEnvironmentVariableA("PATH", savedPath.c_str());
    }

    int32_t readInt(uint64_t at) { return readMemory<int32_t>(proc, at); }
    void writeInt(uint64_t at, int32_t value) { writeMemory<int32_t>(proc, at, value); }

    std::string savedPath;
    LP_IDbkProc* proc = nullptr;
    // The session's second debuggee: its proxy keeps these callbacks as long as the test runs.
    ChainProcClient next;
};

TEST_F(ChainWithoutOptionalLibraries, AWin64ProgramIsDebuggedAndEvaluationAnswersItsError) {
    DebuggeeListing listing;
    listing.load(narrow(tarn::testing::TestProgramDir()) + "chain_fixture\\");
    for (const char* name : {"chainFirst", "chainGlobal", "chainSpinRelease"}) ASSERT_NE(listing.at(name), 0u) << name;
    for (const char* name : {"QUORLEX32.DLL", "VARNEL32X.DLL", "kernvale26n.dll"})
        ASSERT_EQ(GetFileAttributesA((folder + name).c_str()), INVALID_FILE_ATTRIBUTES) << name;

    // Created and stopped at its first address as usual: the first stop is where the evaluators
    // are asked for.
    std::string path = folder + "dbgee_chain.exe";
    HANDLE debuggee = nullptr;
    ASSERT_NO_FATAL_FAILURE(startChainDebuggee(proc, debuggee));
    EXPECT_EQ(procClient.firstStops, 1);
    // A missing library is traced by name with the system's reason (126: not found).
    const std::string missing = " not loaded: system error 126";
    const int missingAtFirst = bareChainCount(traces(), missing);
    EXPECT_GE(missingAtFirst, 1) << traces();
    EXPECT_NE(traces().find("evaluator library QUORLEX32.DLL" + missing), std::string::npos) << traces();

    // The image's base, from the process's event log.
    uint64_t base = 0;
    for (const auto& ev : drainEventLog(proc))
        if (ev.evTy == DbkEv_MOD_LOAD) base = ev.data.modLoad.baseAddress.u.a64.off;
    ASSERT_NE(base, 0u);

    // An address breakpoint on chainFirst is hit.
    ChainBkPtClient bkClient;
    IDbkAddrBkPt* first = nullptr;
    ASSERT_NO_FATAL_FAILURE(breakAtAndRun(proc, bkClient, base + listing.at("chainFirst"), &first));
    EXPECT_EQ(bkClient.hits, std::vector<uint64_t>{base + listing.at("chainFirst")}) << events();

    // Without an evaluator an evaluation answers "evaluation failed", and so does a change of its
    // value; the process and the session go on.
    ASSERT_FALSE(procClient.threadIds.empty());
    IDbkThread* thread = nullptr;
    ASSERT_EQ(proc->getThread(procClient.threadIds[0], &thread), S_OK);
    ASSERT_NE(thread, nullptr);
    char result[32] = "untouched", type[32] = "";
    int32_t canModify = 5, size = 5, evalResult = 5;
    DbkProcAddr_t resultAt{};
    char expr[] = "chainGlobal";
    EXPECT_EQ(unsigned(thread->evaluate(expr, result, sizeof result, &canModify, 0, CodePos{0, 0, 0}, nullptr,
                                        &resultAt, &size, type, sizeof type, &evalResult)),
              0xE000000Bu)
        << traces();
    EXPECT_STREQ(result, "???");
    EXPECT_EQ(evalResult, -1);
    char value[] = "1";
    std::strcpy(result, "untouched");
    EXPECT_EQ(unsigned(thread->modify(value, result, sizeof result, &evalResult)), 0xE000000Bu) << traces();
    EXPECT_STREQ(result, "???");
    thread->Release();

    // Its memory read and written: the written value is its exit code.
    EXPECT_EQ(readInt(base + listing.at("chainGlobal")), 7);
    writeInt(base + listing.at("chainGlobal"), 42);
    EXPECT_EQ(readInt(base + listing.at("chainGlobal")), 42);
    writeInt(base + listing.at("chainSpinRelease"), 1);
    EXPECT_EQ(proc->delAllBkPts(), S_OK);
    ASSERT_TRUE(accepted(proc->run()));
    ASSERT_TRUE(pumpUntil([&] { return procClient.gone > 0; })) << events() << traces();
    EXPECT_EQ(exitCodeOf(debuggee), 42u);

    // Nothing asked the client, and the session still answers: without the sub-kernel a native
    // request is not supported (nothing is started for it), and the Win64 route debugs the next
    // process.
    EXPECT_TRUE(sessionClient.boxes.empty()) << sessionClient.boxes.front();
    DbkProcId_t nativePid = 0;
    EXPECT_EQ(unsigned(kernel->createProcess(&nativePid, &procClient, DbkHostId_local, path.data(), nullptr, nullptr,
                                             nullptr, nullptr, nullptr, DbkDebugAs_WIN32_NATIVE)),
              0xE0000011u)
        << traces();
    DbkProcId_t nextPid = 0;
    ASSERT_EQ(kernel->createProcess(&nextPid, &next, DbkHostId_local, path.data(), nullptr, nullptr, nullptr, nullptr,
                                    nullptr, DbkDebugAs_WIN64_NATIVE),
              S_OK)
        << traces();
    EXPECT_TRUE(pumpUntil([&] { return next.firstStops > 0; })) << traces();
    EXPECT_GT(bareChainCount(traces(), missing), missingAtFirst) << "asked again at the next process's first stop";
}

// A site whose installed files lack the process-control server program (and the native sub-kernel):
// a native request is refused before anything starts, a managed one answers that the server cannot
// be reached; nobody is asked, and the worker goes on to debug a Win64 program.
class ChainWithoutServerProgram : public ChainWithoutOptionalLibraries {
protected:
    ChainWithoutServerProgram() { withServerProgram = false; }
};

TEST_F(ChainWithoutServerProgram, ANativeOrManagedStartCostsOnlyItsRequest) {
    ASSERT_EQ(GetFileAttributesA((folder + "rellisten26.exe").c_str()), INVALID_FILE_ATTRIBUTES);
    std::string path = folder + "dbgee_chain.exe";
    const struct {
        DbkDebugAs_t as;
        unsigned answer;
    } starts[] = {{DbkDebugAs_WIN32_NATIVE, 0xE0000011u}, {DbkDebugAs_WIN32_MANAGED, 0xE0000019u}};
    for (const auto& start : starts) {
        SCOPED_TRACE(int(start.as));
        DbkProcId_t pid = 0;
        EXPECT_EQ(unsigned(kernel->createProcess(&pid, &procClient, DbkHostId_local, path.data(), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, start.as)),
                  start.answer)
            << traces();
    }
    EXPECT_TRUE(sessionClient.boxes.empty()) << sessionClient.boxes.front();
    DbkProcId_t nextPid = 0;
    ASSERT_EQ(kernel->createProcess(&nextPid, &next, DbkHostId_local, path.data(), nullptr, nullptr, nullptr, nullptr,
                                    nullptr, DbkDebugAs_WIN64_NATIVE),
              S_OK)
        << traces();
    EXPECT_TRUE(pumpUntil([&] { return next.firstStops > 0; })) << traces();
}

// A program of this test's own (a listener) holds the chain's port: under CI the chain fails and
// says so, whatever else it would have done.
TEST(ChainPort, HeldUnderCiTheChainFailsAndNamesThePort) {
    requireFreeChainPort(chainPortWaitMs);
    if (HasFatalFailure() || IsSkipped()) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(chainHostPort);
    platform::SocketLibrary sockets;
    SOCKET holder = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << WSAGetLastError();
    ASSERT_EQ(listen(holder, 1), 0);
    char saved[64] = "";
    bool hadCi = GetEnvironmentVariableA("CI", saved, sizeof saved) > 0;
    SetEnvironmentVariableA("CI", "true");
    EXPECT_FALSE(awaitFreePort(chainHostPort, 500));
    EXPECT_FATAL_FAILURE(requireFreeChainPort(500), "missing under CI: a free port 64448");
    SetEnvironmentVariableA("CI", hadCi ? saved : nullptr);
    closesocket(holder);
    EXPECT_TRUE(awaitFreePort(chainHostPort, 10000));
}

}  // namespace
