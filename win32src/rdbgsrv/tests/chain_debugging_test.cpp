// Remote debugging of a real Win64 process along the whole chain: this test (the kernel client)
// → TCP → the listener started by tarnserver's Debug → its worker with the root kernel → the root
// session's Win64 route → the Win64 kernel host fixture (the listener serving brevkern64 on port
// 64448) → brevkern64 with brevsrv64 → the debuggee dbgee_chain.exe. No kernel is scripted.
#include "ChainTest.h"
#include "DebuggeeListing.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "DbkRetVal.h"

namespace {

// A process of this test's folder: its image name, id and parent.
struct FolderProcess {
    std::string name;
    DWORD pid;
    DWORD parent;
};

class ChainDebugging : public ChainTest {
protected:
    IDbkThread* thread(DbkThreadId_t id) {
        IDbkThread* t = nullptr;
        EXPECT_EQ(proc->getThread(id, &t), S_OK);
        return t;
    }
    regs64 registers(IDbkThread* t) {
        regs64 r{};
        IDbkTContext* context = nullptr;
        EXPECT_EQ(t->getContext(&context), S_OK);
        IDbkTContextIA64* context64 = nullptr;
        EXPECT_EQ(
            context ? context->QueryInterface(IID_IDbkTContextIA64, reinterpret_cast<void**>(&context64)) : E_POINTER,
            S_OK);
        BOOL valid = FALSE;
        if (context64) {
            EXPECT_EQ(context64->getRegs(&r, &valid), S_OK);
            EXPECT_TRUE(valid);
            context64->Release();
        }
        if (context) context->Release();
        return r;
    }
    uint64_t currentAddress(IDbkThread* t) {
        IDbkTContext* context = nullptr;
        DbkProcAddr_t a{};
        EXPECT_EQ(t->getContext(&context), S_OK);
        if (context) {
            EXPECT_EQ(context->currAddr(&a), S_OK);
            context->Release();
        }
        EXPECT_EQ(a.form, uint32_t(DAF_64));
        return a.u.a64.off;
    }
    int32_t whyStopped(IDbkThread* t) {
        int32_t mask = 0;
        EXPECT_EQ(t->whyStoppedMask(&mask), S_OK);
        return mask;
    }
    uint32_t osThreadId(IDbkThread* t) {
        DbkThreadOsInfo info{};
        EXPECT_EQ(t->threadOsInfo(&info), S_OK);
        return info.threadId;
    }

    template <class T>
    T read(uint64_t at) {
        return readMemory<T>(proc, at);
    }
    template <class T>
    void write(uint64_t at, T value) {
        writeMemory<T>(proc, at, value);
    }

    std::vector<DbkLogEvent> drainLog() { return drainEventLog(proc); }

    // The processes whose image lies in this test's folder.
    std::vector<FolderProcess> folderProcesses() const {
        std::vector<FolderProcess> out;
        HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snap == INVALID_HANDLE_VALUE) return out;
        PROCESSENTRY32 e{};
        e.dwSize = sizeof e;
        for (BOOL more = Process32First(snap, &e); more; more = Process32Next(snap, &e)) {
            HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, e.th32ProcessID);
            if (!h) continue;
            char path[MAX_PATH * 2] = {};
            DWORD n = sizeof path;
            bool ours =
                QueryFullProcessImageNameA(h, 0, path, &n) && _strnicmp(path, folder.c_str(), folder.size()) == 0;
            CloseHandle(h);
            if (ours) out.push_back({std::string(path + folder.size()), e.th32ProcessID, e.th32ParentProcessID});
        }
        CloseHandle(snap);
        return out;
    }
    static std::string describe(const std::vector<FolderProcess>& ps) {
        std::string all;
        for (const auto& p : ps)
            all += p.name + " " + std::to_string(p.pid) + " (parent " + std::to_string(p.parent) + ")\n";
        return all;
    }

    LP_IDbkProc* proc = nullptr;
};

TEST_F(ChainDebugging, AWin64ProgramStopsAtItsFirstAddressAndIsTerminated) {
    std::string path = folder + "dbgee_chain.exe";
    DbkProcId_t pid = 0;
    HRESULT hr = kernel->createProcess(&pid, &procClient, DbkHostId_local, path.data(), nullptr, nullptr, nullptr,
                                       nullptr, nullptr, DbkDebugAs_WIN64_NATIVE);
    ASSERT_EQ(hr, S_OK) << traces();
    EXPECT_NE(pid, 0u);
    ASSERT_TRUE(pumpUntil([&] { return procClient.firstStops > 0; })) << events() << traces();
    std::string stopped = "thread " + std::to_string(unsigned(DbkThreadEv_STOP));
    ASSERT_TRUE(pumpUntil([&] { return events().find(stopped) != std::string::npos; })) << events() << traces();
    // The first thread is announced and created before the stop at the first address; the image
    // comes next, then the thread's stop.
    EXPECT_EQ(events(), "new thread\nthread " + std::to_string(unsigned(DbkThreadEv_CREATE)) +
                            "\nfirst address\nmodule " + path + "\n" + stopped + "\n");

    // The process proxy the client made for createProcess.
    auto* proc = dynamic_cast<LP_IDbkProc*>(conn->findProxy(2));
    ASSERT_NE(proc, nullptr);
    HRESULT ended = proc->terminate(FALSE);
    EXPECT_TRUE(SUCCEEDED(ended)) << std::hex << ended;
    EXPECT_TRUE(pumpUntil([&] { return procClient.gone > 0; })) << events() << traces();
}

// The debuggee walked from its start to its end: its image in the event log, an address
// breakpoint on each of its functions in turn, both threads with their contexts, its memory read
// and written, the recursion's call stack, instruction steps, a stop of its spinning loop, its
// own exception, its debug string and its exit code; then the session ends and leaves nothing.
TEST_F(ChainDebugging, AWin64ProgramIsDebuggedFromItsStartToItsEnd) {
    DebuggeeListing listing;
    listing.load(narrow(tarn::testing::TestProgramDir()) + "chain_fixture\\");
    ASSERT_NE(listing.preferredBase, 0u);
    for (const char* name :
         {"chainFirst", "chainThread", "chainBottom", "chainRecurse", "chainSpin", "chainGlobal", "chainSpinRelease"})
        ASSERT_NE(listing.at(name), 0u) << name;

    std::string path = folder + "dbgee_chain.exe";
    // Held open for its exit code.
    HANDLE debuggee = nullptr;
    ASSERT_NO_FATAL_FAILURE(startChainDebuggee(proc, debuggee));

    // The log: the first thread's start, the process's start on it, then the image with its base.
    std::vector<DbkLogEvent> log = drainLog();
    std::vector<std::string> kinds;
    uint64_t base = 0;
    int32_t primaryThread = 0;
    for (const auto& ev : log) {
        std::string text = std::to_string(unsigned(ev.evTy));
        if (ev.evTy == DbkEv_PROC_START) {
            primaryThread = ev.data.procStart.primaryThreadId;
            text += std::string(" ") + ev.data.procStart.exePath;
        }
        if (ev.evTy == DbkEv_MOD_LOAD) {
            text += std::string(" ") + ev.data.modLoad.modName;
            EXPECT_EQ(ev.data.modLoad.baseAddress.form, uint32_t(DAF_64));
            base = ev.data.modLoad.baseAddress.u.a64.off;
        }
        kinds.push_back(text);
    }
    ASSERT_EQ(kinds, (std::vector<std::string>{std::to_string(unsigned(DbkEv_THREAD_START)),
                                               std::to_string(unsigned(DbkEv_PROC_START)) + " " + path,
                                               std::to_string(unsigned(DbkEv_MOD_LOAD)) + " dbgee_chain"}));
    EXPECT_EQ(log[0].tId, primaryThread);
    EXPECT_EQ(log[1].tId, primaryThread);
    ASSERT_NE(base, 0u);
    EXPECT_EQ(read<uint16_t>(base), uint16_t(IMAGE_DOS_SIGNATURE));
    auto at = [&](const char* name) { return base + listing.at(name); };

    // The debuggee's own exception is to stop it at first chance.
    DbkExcptRange_t ownException{0xE0C4A100u, 0xE0C4A100u};
    DbkOption stopOnOwn{};
    stopOnOwn.dbkOptionStructSize = int32_t(sizeof stopOnOwn);
    stopOnOwn.optionCode = DbkOption_t(DbkProcOpt_STOP_ON_1STCHANCE_EXCPT);
    stopOnOwn.optionSetting.stopOn1stChanceExcpt = {1, 1, &ownException};
    ASSERT_EQ(proc->setOpt(&stopOnOwn), S_OK);

    // An address breakpoint on chainFirst, reached by the first thread with its argument 1.
    ChainBkPtClient bkClient;
    IDbkAddrBkPt* first = nullptr;
    ASSERT_NO_FATAL_FAILURE(breakAtAndRun(proc, bkClient, at("chainFirst"), &first));
    ASSERT_EQ(bkClient.hits, std::vector<uint64_t>{at("chainFirst")}) << events();
    // The process lists the thread it announced.
    std::vector<DbkThreadId_t> ids = procClient.threadIds;
    ASSERT_EQ(ids.size(), 1u);
    DbkThreadId_t listed[4] = {};
    int32_t nListed = 0;
    ASSERT_EQ(proc->getThreadIds(listed, 4, &nListed), S_OK);
    ASSERT_EQ(nListed, 1);
    EXPECT_EQ(listed[0], ids[0]);
    EXPECT_EQ(bkClient.threads.back(), ids[0]);
    IDbkThread* mainThread = thread(ids[0]);
    ASSERT_NE(mainThread, nullptr);
    EXPECT_EQ(whyStopped(mainThread) & DbkTStop_AT_BP, int32_t(DbkTStop_AT_BP));
    EXPECT_EQ(osThreadId(mainThread), uint32_t(primaryThread));
    regs64 r = registers(mainThread);
    EXPECT_EQ(r.rip, at("chainFirst"));
    EXPECT_EQ(r.rcx, 1u);
    EXPECT_EQ(currentAddress(mainThread), at("chainFirst"));

    // The second thread: announced and created, then stopped at chainThread with its argument 5.
    IDbkAddrBkPt* second = nullptr;
    size_t eventsBefore = procClient.events.size();
    ASSERT_NO_FATAL_FAILURE(breakAtAndRun(proc, bkClient, at("chainThread"), &second));
    ASSERT_EQ(bkClient.hits.size(), 2u) << events();
    EXPECT_EQ(bkClient.hits[1], at("chainThread"));
    // Since the run: the new thread announced and created, then both threads stopped (the
    // threads' runnable reports left aside).
    std::vector<std::string> since;
    for (size_t i = eventsBefore; i < procClient.events.size(); ++i)
        if (procClient.events[i] != "thread " + std::to_string(unsigned(DbkThreadEv_RUNNABLE)))
            since.push_back(procClient.events[i]);
    EXPECT_EQ(since, (std::vector<std::string>{"new thread", "thread 0", stopEvent(), stopEvent()})) << events();
    ids = procClient.threadIds;
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_EQ(proc->getThreadIds(listed, 4, &nListed), S_OK);
    ASSERT_EQ(nListed, 2);
    EXPECT_EQ(std::vector<DbkThreadId_t>(listed, listed + 2), ids);
    DbkThreadId_t secondId = bkClient.threads[1];
    EXPECT_EQ(secondId, ids[1]);
    EXPECT_NE(secondId, ids[0]);
    IDbkThread* secondThread = thread(secondId);
    ASSERT_NE(secondThread, nullptr);
    EXPECT_NE(osThreadId(secondThread), uint32_t(primaryThread));
    // Its start in the log since the first stop, under the same OS thread id.
    std::vector<int32_t> started;
    for (const auto& ev : drainLog())
        if (ev.evTy == DbkEv_THREAD_START) started.push_back(ev.tId);
    EXPECT_EQ(started, std::vector<int32_t>{int32_t(osThreadId(secondThread))});
    r = registers(secondThread);
    EXPECT_EQ(r.rip, at("chainThread"));
    EXPECT_EQ(r.rcx, 5u);
    secondThread->Release();

    // The recursion at its bottom: chainRecurse(5) down to chainRecurse(0), which calls
    // chainBottom. The frames the debuggee holds (its return address on top of the stack, then
    // the frame-pointer chain) against the listing's return addresses and the kernel's call stack.
    IDbkAddrBkPt* bottom = nullptr;
    ASSERT_NO_FATAL_FAILURE(breakAtAndRun(proc, bkClient, at("chainBottom"), &bottom));
    ASSERT_EQ(bkClient.hits.size(), 3u) << events();
    EXPECT_EQ(bkClient.hits[2], at("chainBottom"));
    EXPECT_EQ(bkClient.threads[2], bkClient.threads[0]);
    r = registers(mainThread);
    EXPECT_EQ(r.rip, at("chainBottom"));
    EXPECT_EQ(r.rcx, 0u);
    const auto& recurseCalls = listing.returnsAfterCall["chainRecurse"];
    ASSERT_EQ(recurseCalls.at("chainBottom").size(), 1u);
    ASSERT_EQ(recurseCalls.at("chainRecurse").size(), 1u);
    ASSERT_EQ(listing.returnsAfterCall["main"]["chainRecurse"].size(), 1u);
    std::vector<uint64_t> expected{base + recurseCalls.at("chainBottom")[0]};
    for (int i = 0; i < 5; ++i) expected.push_back(base + recurseCalls.at("chainRecurse")[0]);
    expected.push_back(base + listing.returnsAfterCall["main"]["chainRecurse"][0]);
    std::vector<uint64_t> held{read<uint64_t>(r.rsp)};
    for (uint64_t frame = r.rbp; held.size() < expected.size() && frame; frame = read<uint64_t>(frame))
        held.push_back(read<uint64_t>(frame + 8));
    EXPECT_EQ(held, expected);
    int32_t calls = 0;
    ASSERT_EQ(mainThread->getCallCount(&calls), S_OK);
    ASSERT_GE(calls, int32_t(expected.size()));
    std::vector<uint64_t> walked;
    for (int32_t i = 1; i <= calls; ++i) {
        CodePos funcStart{}, funcEnd{}, pos{};
        int32_t frameNo = 0;
        DbkProcAddr_t a{};
        ASSERT_EQ(mainThread->getCallPos(uint32_t(i), &funcStart, &funcEnd, &frameNo, &a, &pos), S_OK);
        walked.push_back(a.u.a64.off);
    }
    std::string walkedText;
    for (auto a : walked) {
        char t[24];
        std::snprintf(t, sizeof t, "%llx ", (unsigned long long)a);
        walkedText += t;
    }
    ASSERT_GE(walked.size(), expected.size() + 1) << walkedText;
    EXPECT_EQ(walked[0], at("chainBottom")) << walkedText;
    EXPECT_EQ(std::vector<uint64_t>(walked.begin() + 1, walked.begin() + 1 + expected.size()), expected) << walkedText;

    // Instruction steps from chainBottom's entry: each moves rip to the next listed instruction.
    uint64_t rip = at("chainBottom");
    for (int i = 0; i < 3; ++i) {
        int stops = countEvents(stopEvent());
        ASSERT_TRUE(accepted(mainThread->instrStep()));
        ASSERT_NO_FATAL_FAILURE(awaitStop(stops));
        rip = base + listing.nextInstruction(rip - base);
        EXPECT_EQ(registers(mainThread).rip, rip) << "step " << i;
        EXPECT_EQ(whyStopped(mainThread) & DbkTStop_STEP_DONE, int32_t(DbkTStop_STEP_DONE)) << "step " << i;
    }

    // The three breakpoints deleted at once; into the spinning loop, where the memory is read and
    // written.
    EXPECT_EQ(proc->delAllBkPts(), S_OK);
    IDbkAddrBkPt* spin = nullptr;
    ASSERT_NO_FATAL_FAILURE(breakAtAndRun(proc, bkClient, at("chainSpin"), &spin));
    ASSERT_EQ(bkClient.hits.size(), 4u) << events();
    EXPECT_EQ(bkClient.hits[3], at("chainSpin"));
    EXPECT_EQ(read<int32_t>(at("chainGlobal")), 7);
    write<int32_t>(at("chainGlobal"), 42);
    EXPECT_EQ(read<int32_t>(at("chainGlobal")), 42);
    EXPECT_EQ(proc->delBkPt(spin), S_OK);

    // Stopped while it spins: rip lies within chainSpin.
    ASSERT_TRUE(accepted(proc->run()));
    int stops = countEvents(stopEvent());
    ASSERT_TRUE(accepted(proc->stop()));
    ASSERT_NO_FATAL_FAILURE(awaitStop(stops));
    rip = registers(mainThread).rip;
    EXPECT_GE(rip, at("chainSpin"));
    EXPECT_LT(rip, base + listing.nextFunction(listing.at("chainSpin")));
    write<int32_t>(at("chainSpinRelease"), 1);

    // Its own exception, reported at first chance and continued to the debuggee's handler.
    char raised[40];
    std::snprintf(raised, sizeof raised, "exception 0x%08X", 0xE0C4A100u);
    stops = countEvents(stopEvent());
    ASSERT_TRUE(accepted(proc->run()));
    ASSERT_NO_FATAL_FAILURE(awaitStop(stops));
    EXPECT_EQ(countEvents(raised), 1) << events();
    DbkThreadOsInfo info{};
    ASSERT_EQ(mainThread->threadOsInfo(&info), S_OK);
    EXPECT_EQ(info.os.win64.exceptionCode, 0xE0C4A100u);
    EXPECT_EQ(whyStopped(mainThread) & DbkTStop_1STCHANCE, int32_t(DbkTStop_1STCHANCE));
    drainLog();

    // On to the end: the debug string in the log, the written value as the exit code.
    mainThread->Release();
    ASSERT_TRUE(accepted(proc->run()));
    ASSERT_TRUE(pumpUntil([&] { return procClient.gone > 0; })) << events() << traces();
    std::vector<std::string> texts;
    for (const auto& ev : drainLog())
        if (ev.evTy == DbkEv_ODS) texts.push_back(ev.data.odsEv.odsStr);
    EXPECT_EQ(texts, std::vector<std::string>{"chain: the debuggee speaks"});
    EXPECT_EQ(exitCodeOf(debuggee), 42u);

    // The client ends its session: the listener's worker ends; its connection to the Win64 kernel
    // host was that host listener's live connection, so the host's listener ends with it, and with
    // that listener the host fixture, the host's worker and its sentinel. The server and the
    // listener stay, and the listener still accepts.
    DWORD tarn = GetProcessId(server->Handle());
    std::vector<FolderProcess> before = folderProcesses();
    DWORD listener = 0;
    for (const auto& p : before)
        if (p.name == "rellisten.exe" && p.parent == tarn) listener = p.pid;
    ASSERT_NE(listener, 0u) << describe(before);
    std::vector<HANDLE> ending;
    for (const auto& p : before)
        if (p.pid != tarn && p.pid != listener) ending.push_back(OpenProcess(SYNCHRONIZE, FALSE, p.pid));
    // The session's worker; the host, its listener, its worker and the sentinel.
    EXPECT_EQ(ending.size(), 5u) << describe(before);
    conn->close();
    for (HANDLE h : ending) {
        EXPECT_EQ(WaitForSingleObject(h, 120000), DWORD(WAIT_OBJECT_0)) << describe(folderProcesses());
        CloseHandle(h);
    }
    // The recorded host has ended: its ids may belong to other programs by the time TearDown runs.
    if (!HasFailure()) std::ofstream(record, std::ios::trunc);
    std::vector<std::string> left;
    for (const auto& p : folderProcesses()) left.push_back(p.name);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"rellisten.exe", "tarnserver.exe"}))
        << describe(before) << describe(folderProcesses());
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(debugPort));
    EXPECT_EQ(connect(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << WSAGetLastError();
    closesocket(probe);
}

}  // namespace
