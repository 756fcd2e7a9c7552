// The root session end to end, one runner process per scenario: the native sub-kernel's binding,
// the session window and its waits, managed processes and their events, the image routes, remote
// hosts through a real listener, the Win64 kernel host and ASP.NET pages.
#include <gtest/gtest.h>
#include <winsock2.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "ImageFiles.h"
#include "LoopbackTestPort.h"
#include "ScenarioProcess.h"

namespace {

const std::string notConnected = "0xE000001A";

uint32_t wordAt(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// The process-control start commands the server read: [dbkPid, attachId].
std::vector<std::pair<uint32_t, int32_t>> startCommands(const ScenarioProcess& p) {
    std::vector<std::pair<uint32_t, int32_t>> found;
    for (const std::string& m : p.pcntrlMessages())
        if (m.size() >= 12 && wordAt(m, 0) == 4) found.push_back({wordAt(m, 4), int32_t(wordAt(m, m.size() - 4))});
    return found;
}

std::string describe(const ScenarioProcess& p) { return "output:\n" + p.output + "\ntrace:\n" + p.trace(); }

void waitForProcessEnd(DWORD pid, DWORD ms) {
    if (HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid)) {
        if (WaitForSingleObject(h, ms) != WAIT_OBJECT_0) TerminateProcess(h, 9);
        WaitForSingleObject(h, 10000);
        CloseHandle(h);
    }
}

uint16_t freePort() { return freeLoopbackTestPort(); }

// The listener with the scripted kernel library, as the remote and the Win64 scenarios reach it.
void scriptedKernelEnv(ScenarioProcess& p, const std::string& script) {
    std::ofstream(p.path("kernel.script"), std::ios::binary) << script;
    p.env["DBK_RDBGSRV_KERNEL"] = binDir() + "\\scripted_kernel.dll";
    p.env["DBK_RDBGSRV_KERNEL_CLASS"] = "{5C1A7ED0-2700-4A27-8027-000000000027}";
    p.env["SCRIPTED_KERNEL_SCRIPT"] = p.path("kernel.script");
    p.env["SCRIPTED_KERNEL_LOG"] = p.path("kernel.log");
}

std::string listenerProgram() { return binDir() + "\\listener_fixture\\rellisten.exe"; }

// ---- the native sub-kernel

// Without the sub-kernel (it is not one of the delivered files) each native request answers "not
// supported" after one traced attempt to load it; the session itself goes on, and the next native
// request finds a sub-kernel installed meanwhile.
TEST(NativeSubKernel, WithoutItNativeRequestsAreNotSupportedAndTheSessionGoesOn) {
    ScenarioProcess p(KernelBuild::deliverable);
    p.subKernel = false;
    const std::string later = p.path("later");
    CreateDirectoryA(later.c_str(), nullptr);
    char path[32768];
    DWORD n = GetEnvironmentVariableA("PATH", path, sizeof path);
    p.env["PATH"] = later + ";" + std::string(path, n < sizeof path ? n : 0);
    // A real image, which nothing but the sub-kernel would debug here.
    const std::string image = p.folder() + "\\kernvale_scenarios.exe";
    const std::string standIn = binDir() + "\\kernvale_fixture\\subkernel\\kernvale26n.dll";
    ASSERT_TRUE(p.run("native-absent " + image + " " + standIn + " " + later));
    EXPECT_EQ(p.exitCode, 0u) << describe(p);
    EXPECT_EQ(p.line("callback msgBox "), "") << describe(p);
    const std::string notSupported = "0xE0000011";
    // The native image and the attach are not handed to the root's own route, which takes a
    // plain image and an attach as managed and would start the program for a runtime that never
    // loads: neither reaches the process-control server.
    const std::string cannotConnect = "0xE0000019";
    EXPECT_EQ(p.lines("createProcess ").size(), 3u) << p.output;
    EXPECT_EQ(p.lines("createProcess ").at(0), "createProcess " + notSupported + " pid 65535") << describe(p);
    EXPECT_EQ(p.line("attachProcess "), "attachProcess " + notSupported + " pid 65535");
    EXPECT_EQ(countOf(p.trace(), "scanExeHdr()->"), 1) << "only the Win64 request's\n" << p.trace();
    EXPECT_EQ(countOf(p.trace(), "W32Dbk::mkProc pid"), 0) << p.trace();
    EXPECT_EQ(p.line("getProc "), "getProc 1 " + notSupported + " none 0");
    // The session's evaluation falls back to its constant evaluator, whose library the client
    // does not give either.
    EXPECT_EQ(p.line("evaluate "), "evaluate 0xE000000B ??? 1");
    EXPECT_EQ(p.line("getOsProcs "), "getOsProcs 0x00000000 none");
    // The Win64 route is no native one: without its host the request stays local, as it always does.
    EXPECT_EQ(p.lines("createProcess ").at(1), "createProcess " + cannotConnect + " pid 65535") << describe(p);
    EXPECT_EQ(countOf(p.trace(), "native sub-kernel kernvale26n.dll: library not loaded (0x7e)"), 5) << p.trace();
    EXPECT_EQ(p.line("installed "), "installed 1");
    EXPECT_EQ(p.lines("createProcess ").at(2).rfind("createProcess 0x00000000 pid ", 0), 0u) << describe(p);
    EXPECT_NE(p.subKernelLog().find("createProcess host=0 path=" + image), std::string::npos) << p.subKernelLog();
    EXPECT_EQ(p.line("destruct "), "destruct 0x00000000");
}

TEST(NativeSubKernel, CallsAreForwardedCallbacksPassedOnAndIdsComeFromOneCounter) {
    ScenarioProcess p;
    p.pcntrlScript = {"ok", "started 77"};
    p.env["FORCE_DBK_LOAD"] = "1";
    ASSERT_TRUE(p.run("subkernel"));
    EXPECT_NE(p.trace().find("forced load of native dbk"), std::string::npos);
    EXPECT_EQ(p.exitCode, 0u) << describe(p);
    EXPECT_EQ(p.lines("createProcess "),
              (std::vector<std::string>{"createProcess 0x00000000 pid 1", "createProcess 0x00000000 pid 3"}));
    EXPECT_EQ(p.line("attachProcess "), "attachProcess 0x00000000 pid 2");
    EXPECT_EQ(p.lines("getProc "),
              (std::vector<std::string>{"getProc 1 0x00000000 found 1", "getProc 2 0x00000000 found 2",
                                        "getProc 3 0x00000000 found 3", "getProc 9 0x00000000 none 0"}));
    EXPECT_EQ(p.lines("evaluate "),
              (std::vector<std::string>{"evaluate 0x00000000 sub:1+2 0", "evaluate 0x00000000 sub:callbacks 0"}));
    EXPECT_EQ(p.lines("callback "), (std::vector<std::string>{"callback eventsPending", "callback apiComplete errNum 5",
                                                              "callback msgBox box"}));
    std::string sub = p.subKernelLog();
    for (const char* want :
         {"start sync=1 getSubSessionAPI=0x0 logFileHandle=null",
          "createProcess host=0 path=n1.exe sym=(null) dbgAs=1 id=1 thread=1",
          "createProcess host=0 path=n2.exe sym=(null) dbgAs=1 id=3 thread=2",
          "callbacks eventsPending=0x22 apiComplete=0x21 msgBox=0x23 answer=4 deferredId=1", "destruct"})
        EXPECT_NE(sub.find(want), std::string::npos) << want << "\n" << sub;
    EXPECT_EQ(startCommands(p), (std::vector<std::pair<uint32_t, int32_t>>{{2, 77}}));
}

// The native kernel's test build nested as the sub-kernel: a native image created through the root
// reaches it with the root's next id, its debug events come to the client through the root's waits
// (the messages of the native kernel's window, handled by the root's processEvents), getProc finds
// it; the scripted start stops its thread at the start address, run continues it, and its end is
// reported. The kernel's own library, without the sub-kernel's class, is refused as today.
TEST(NativeSubKernel, TheNativeKernelsTestBuildDebugsANativeImageInsideTheRoot) {
    ScenarioProcess p;
    p.subKernelFolder = "nativekernel";
    p.pcntrlScript = {"ok", "started 77"};
    const std::string image = binDir() + "\\kernvale_fixture\\nativekernel\\chain_i686_prog.exe";
    ASSERT_TRUE(p.run("nested " + image));
    EXPECT_EQ(p.exitCode, 0u) << describe(p);
    EXPECT_EQ(p.line("attachProcess "), "attachProcess 0x00000000 pid 1") << describe(p);
    EXPECT_EQ(p.line("createProcess "), "createProcess 0x00000000 pid 2") << describe(p);
    EXPECT_EQ(p.lines("getProc "),
              (std::vector<std::string>{"getProc 2 0x00000000 found 2", "getProc 2 0x00000000 none 0"}))
        << describe(p);
    // The image and its thread (the root's thread id), kernel32, the stop at the start address and
    // the run from it (DbkThreadEv_t 0 CREATE, 2 STOP, 3 RUNNABLE), the end.
    EXPECT_EQ(p.lines("callback "),
              (std::vector<std::string>{"callback ntfyModulePreLoad chain_i686_prog.exe", "callback ntfyNewThread 1",
                                        "callback ntfyThread 0", "callback ntfyModulePreLoad kernel32.dll",
                                        "callback stopOnFirstAddr", "callback ntfyThread 2", "callback ntfyThread 3",
                                        "callback ntfyProcGone", "callback ntfyProcObjectDeleted"}))
        << describe(p);
    EXPECT_EQ(p.line("run "), "run 0x00000000") << describe(p);
    // The fake's log: the start address's int3, one continue per event up to the stop (the
    // process's two, the loader's breakpoint and the set-up's three breaks), none while stopped;
    // the run puts the byte back and continues; the end is continued.
    const std::string cont = "seam continue 0x100 0x10002";
    const std::string entry = p.line("entry ").substr(6);
    ASSERT_EQ(entry.rfind("0x", 0), 0u) << describe(p);
    std::vector<std::string> seam = p.lines("seam ");
    ASSERT_EQ(seam.size(), 13u) << describe(p);
    EXPECT_EQ(std::vector<std::string>(seam.begin(), seam.begin() + 10),
              (std::vector<std::string>{"seam found", "seam write " + entry + " 0xcc", cont, cont, cont, cont, cont,
                                        cont, "seam write " + entry + " 0x55", "seam suspend 0x100"}))
        << describe(p);
    // The run's resume and the stop's continue come from two threads in either order; the end's
    // continue comes last, as the thread ends only once resumed.
    std::vector<std::string> rest(seam.begin() + 10, seam.end());
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<std::string>{cont, cont, "seam resume 0x100"})) << describe(p);
    EXPECT_EQ(seam.back(), cont) << describe(p);
}

TEST(NativeSubKernel, TheKernelsOwnLibraryWithoutTheSubKernelsClassIsRefused) {
    ScenarioProcess p;
    p.subKernelFolder = "nativekernel2rows";
    p.pcntrlScript = {"ok", "started 77"};
    const std::string image = binDir() + "\\kernvale_fixture\\nativekernel\\chain_i686_prog.exe";
    ASSERT_TRUE(p.run("nested " + image));
    EXPECT_EQ(p.exitCode, 0u) << describe(p);
    EXPECT_NE(p.trace().find("native sub-kernel kernvale26n.dll: no session from its class"), std::string::npos)
        << p.trace();
    EXPECT_EQ(p.line("seam "), "seam missing") << describe(p);
    EXPECT_EQ(p.lines("callback ntfyNewThread"), std::vector<std::string>{}) << describe(p);
}

// ---- the session window

TEST(SessionWindow, WaitsSeeWatchedMessagesOfBothWindowsAndProcessEventsHandlesThem) {
    ScenarioProcess p;
    ASSERT_TRUE(p.run("waits"));
    EXPECT_EQ(p.exitCode, 0u) << describe(p);
    EXPECT_EQ(p.line("window "), "window found");
    EXPECT_EQ(p.line("wait empty ").rfind("wait empty 0xE0000009 ready 0 ms", 0), 0u) << p.output;
    EXPECT_EQ(p.line("wait managed ").rfind("wait managed 0x00000000 ready 1", 0), 0u) << p.output;
    EXPECT_EQ(p.line("still queued "), "still queued 1");
    EXPECT_NE(p.trace().find("ERROR: stale msg(CREATE_APP_DOMAIN)(3) for dbkPId 7 dropped"), std::string::npos);
    EXPECT_EQ(p.line("wait subkernel ").rfind("wait subkernel 0x00000000 ready 1", 0), 0u) << p.output;
    EXPECT_NE(p.subKernelLog().find("wndmsg 1816"), std::string::npos) << p.subKernelLog();
    std::string crossed = p.line("wait crossed ");
    EXPECT_EQ(crossed.rfind("wait crossed 0xE0000009 ready 0 ms ", 0), 0u) << p.output;
    EXPECT_GE(std::atoi(crossed.c_str() + std::strlen("wait crossed 0xE0000009 ready 0 ms ")), 280) << crossed;
    EXPECT_EQ(p.line("wait infinite ").rfind("wait infinite 0x00000000 ready 1", 0), 0u) << p.output;
    EXPECT_NE(p.trace().find("ERROR: stale msg(CREATE_APP_DOMAIN)(3) for dbkPId 8 dropped"), std::string::npos);
    EXPECT_NE(p.trace().find("DBK_EV_ASPNET_BROWSER_EXIT_MESSAGE"), std::string::npos);
    // From another thread the wait is an assertion, which ends the session.
    EXPECT_EQ(p.line("wait otherthread ").rfind("wait otherthread " + notConnected + " ready 2", 0), 0u) << p.output;
    EXPECT_NE(p.line("callback msgBox ").find("waitfornextcallback from invalid thread"), std::string::npos);
    EXPECT_EQ(p.lines("evaluate ").back(), "evaluate " + notConnected + " untouched -1") << p.output;
}

// ---- managed processes and the image routes

TEST(ManagedProcess, ItsEventsReachItAndItsExitRemovesIt) {
    ScenarioProcess p;
    ImageSpec managed;
    managed.runtimeHeader = true;
    managed.entryToken = 0x06000002;
    writeFile(p.path("m.exe"), makeImage(managed));
    p.pcntrlScript = {"ok", "started 4321 post 3 1 2 5 0x77 post 1 1 0 0 0"};
    ASSERT_TRUE(p.run("managed-events " + p.path("m.exe")));
    EXPECT_EQ(p.exitCode, 0u) << describe(p);
    EXPECT_EQ(p.line("createProcess "), "createProcess 0x00000000 pid 1");
    std::string trace = p.trace();
    EXPECT_NE(trace.find("fake managed process 1 event kind 3 domain 2 thread 5 data 0x77"), std::string::npos)
        << trace;
    EXPECT_NE(trace.find("fake managed process 1 ended"), std::string::npos);
    EXPECT_NE(trace.find("scanExeHdr()->5 tok 0x6000002"), std::string::npos);
    EXPECT_EQ(p.lines("callback "),
              (std::vector<std::string>{"callback ntfyProcGone", "callback ntfyProcObjectDeleted"}));
    EXPECT_EQ(p.line("processes "), "processes 0");
    EXPECT_EQ(startCommands(p), (std::vector<std::pair<uint32_t, int32_t>>{{1, -1}}));
}

TEST(ImageRoute, TheFileDecidesTheStartCommandAndNonImagesStartNothing) {
    ImageSpec dllMain;
    dllMain.runtimeHeader = true;
    dllMain.importLibrary = "MSCOREE.DLL";
    dllMain.importName = "_CorDllMain";
    ImageSpec exeMainOnly;
    exeMainOnly.importLibrary = "mscoree.dll";
    const std::vector<uint8_t> text = {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't'};
    struct Case {
        const char* what;
        KernelBuild build;
        std::vector<uint8_t> file;
        const char* result;
        int32_t attachId;  // 0: no start command
    } cases[] = {
        {"text file", KernelBuild::withFakeManaged, text, "createProcess 0xE0000008 pid 65535", 0},
        {"runtime header, _CorDllMain", KernelBuild::withFakeManaged, makeImage(dllMain),
         "createProcess 0x00000000 pid 1", -1},
        {"_CorExeMain only", KernelBuild::withFakeManaged, makeImage(exeMainOnly), "createProcess 0x00000000 pid 1",
         -2},
        // The deliverable makes its managed processes itself.
        {"managed image, the deliverable", KernelBuild::deliverable, makeImage(dllMain),
         "createProcess 0x00000000 pid 1", -1},
    };
    for (const Case& c : cases) {
        ScenarioProcess p(c.build);
        writeFile(p.path("f.exe"), c.file);
        p.pcntrlScript = {"ok", "started 900"};
        ASSERT_TRUE(p.run("create managed " + p.path("f.exe"))) << c.what;
        EXPECT_EQ(p.line("createProcess "), c.result) << c.what << "\n" << describe(p);
        if (c.attachId == 0)
            EXPECT_FALSE(p.pcntrlStarted()) << c.what;
        else
            EXPECT_EQ(startCommands(p), (std::vector<std::pair<uint32_t, int32_t>>{{1, c.attachId}})) << c.what;
    }
}

TEST(ManagedProcess, TheProcessListComesFromTheProcessControlServer) {
    ScenarioProcess p;
    p.pcntrlScript = {"ok", "procs 100:a.exe 200:C:\\x\\b.exe"};
    ASSERT_TRUE(p.run("osprocs managed"));
    EXPECT_EQ(p.exitCode, 0u) << describe(p);
    EXPECT_EQ(p.lines("next "), (std::vector<std::string>{"next 2", "next 0"}));
    EXPECT_EQ(p.lines("proc "), (std::vector<std::string>{"proc 100 a.exe 5", "proc 200 C:\\x\\b.exe 5"}));
    EXPECT_NE(p.trace().find("WMCProcIter::next() exhausted"), std::string::npos);
    ASSERT_TRUE(p.pcntrlEnded()) << "the process-control server ends after DESTRUCT";
    auto messages = p.pcntrlMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(wordAt(messages.back(), 0), 2u) << "the list's end sends DESTRUCT";
}

// ---- remote hosts

TEST(RemoteHost, AProcessOnAListenerGetsARootIdAndItsCallbacksReachTheClient) {
    ScenarioProcess p;
    scriptedKernelEnv(p, "createProcess.action=1000\npost=1815\nwndmsg.action=1006\n");
    uint16_t port = freePort();
    PROCESS_INFORMATION listener{};
    {
        EnvScope scope;
        for (const auto& [name, value] : p.env) scope.set(name, value);
        scope.set("DBK_DEBUG", "rcomm,entrytrace");
        scope.set("DBK_DEBUG_OUTDIR", p.path("trace"));
        std::string cmd = "\"" + listenerProgram() + "\" -listen 127.0.0.1:" + std::to_string(port);
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE out = CreateFileA(p.path("listener.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = out;
        si.hStdError = out;
        BOOL started = CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &listener);
        CloseHandle(out);
        ASSERT_TRUE(started);
    }
    for (int i = 0; i < 600 && p.trace().find("RDbgConsole::initSocket->1") == std::string::npos; ++i) Sleep(100);
    std::string address = "127.0.0.1:" + std::to_string(port);
    bool ran = p.run("remote " + address);
    if (WaitForSingleObject(listener.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(listener.hProcess, 9);
    CloseHandle(listener.hProcess);
    CloseHandle(listener.hThread);
    ASSERT_TRUE(ran);
    EXPECT_EQ(p.exitCode, 0u) << describe(p);
    EXPECT_EQ(p.lines("connectToHost "),
              (std::vector<std::string>{"connectToHost 0x00000000 host 1", "connectToHost 0xE0000019 host -1"}));
    EXPECT_EQ(p.line("getConnectionInfo "), "getConnectionInfo 0x00000000 " + address);
    EXPECT_EQ(p.line("getConnectionInfo0 "), "getConnectionInfo0 0x00000000 ???");
    EXPECT_EQ(p.line("createProcess "), "createProcess 0x00000000 pid 1");
    EXPECT_EQ(p.lines("getProc "),
              (std::vector<std::string>{"getProc 1 0x00000000 found 1", "getProc 2 0x00000000 found 2"}));
    EXPECT_EQ(p.line("attachProcess "), "attachProcess 0x00000000 pid 2");
    EXPECT_EQ(p.line("getOsProcs "), "getOsProcs 0x00000000 iterator 2 a.exe");
    EXPECT_EQ(p.line("wait remote ").rfind("wait remote 0x00000000 ready 1", 0), 0u) << p.output;
    EXPECT_EQ(p.lines("callback "), (std::vector<std::string>{"callback apiComplete errNum 9", "callback eventsPending",
                                                              "callback ntfyHostDisconnected 7"}));
    std::string kernel = readFileText(p.path("kernel.log"));
    EXPECT_NE(kernel.find("createProcess host=0 path=r.exe"), std::string::npos) << kernel;
    EXPECT_NE(kernel.find("wndmsg 1815"), std::string::npos) << kernel;
    EXPECT_NE(kernel.find("attachProcess host=0 pid=55 event=0 sym= dbgAs=1"), std::string::npos) << kernel;
    EXPECT_NE(kernel.find("getOsProcs host=0 dbgAs=1"), std::string::npos) << kernel;
}

// ---- the Win64 kernel host (port 64448: these tests hold the port's lock)

std::vector<std::string> hostStarts(const ScenarioProcess& p) {
    std::vector<std::string> starts;
    std::istringstream in(readFileText(p.path("w64.txt")));
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        starts.push_back(l);
    }
    return starts;
}

TEST(Win64Host, StartedOnceBesideTheHostProgramAndThenReusedAsARemoteHost) {
    ScenarioProcess p;
    scriptedKernelEnv(p, "");
    p.env["BREVKERN26_RECORD"] = p.path("w64.txt");
    p.env["BREVKERN26_MODE"] = "serve";
    p.env["BREVKERN26_LISTENER"] = listenerProgram();
    ASSERT_TRUE(p.run("win64 2 w.exe"));
    auto starts = hostStarts(p);
    for (const std::string& s : starts) waitForProcessEnd(DWORD(std::strtoul(s.c_str(), nullptr, 10)), 60000);
    EXPECT_EQ(p.exitCode, 0u) << describe(p);
    EXPECT_EQ(p.lines("createProcess "),
              (std::vector<std::string>{"createProcess 0x00000000 pid 1", "createProcess 0x00000000 pid 2"}))
        << describe(p);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].substr(starts[0].find(' ') + 1), "\"" + p.folder() + "\\brevkern26.exe\"");
    EXPECT_EQ(countOf(readFileText(p.path("kernel.log")), "createProcess host=0 path=w.exe"), 2);
    EXPECT_EQ(countOf(p.trace(), "using w64HostId 1"), 3);
    EXPECT_EQ(p.line("getOsProcs "), "getOsProcs 0x00000000 iterator");
    EXPECT_EQ(p.line("proc "), "proc 100 a.exe 1");
    EXPECT_NE(readFileText(p.path("kernel.log")).find("getOsProcs host=0 dbgAs=5"), std::string::npos);
}

TEST(Win64Host, AHostThatNeverListensLeavesRequestsLocalAndIsNotStartedAgain) {
    ScenarioProcess p;
    std::ofstream(p.path("t.txt")) << "not an image";
    p.env["BREVKERN26_RECORD"] = p.path("w64.txt");
    p.env["BREVKERN26_MODE"] = "silent";
    ASSERT_TRUE(p.run("win64 2 " + p.path("t.txt")));
    auto starts = hostStarts(p);
    for (const std::string& s : starts) waitForProcessEnd(DWORD(std::strtoul(s.c_str(), nullptr, 10)), 0);
    EXPECT_EQ(p.exitCode, 0u) << describe(p);
    EXPECT_EQ(p.lines("createProcess "),
              (std::vector<std::string>{"createProcess 0xE0000008 pid 65535", "createProcess 0xE0000008 pid 65535"}));
    EXPECT_EQ(starts.size(), 1u);
    EXPECT_EQ(p.line("getOsProcs "), "getOsProcs 0xE000001B none") << "no Win64 host to list the processes";
    std::string trace = p.trace();
    EXPECT_NE(trace.find("ERROR: connectToHost"), std::string::npos);
    EXPECT_NE(trace.find("ERROR: spawnW64SessionMgr()"), std::string::npos);
}

TEST(Win64Host, WithoutTheProgramRequestsStayLocalAndTheSessionGoesOn) {
    ScenarioProcess p(KernelBuild::deliverable);
    // A real image: without a Win64 host the requests stay local, where the root's own route takes
    // a plain image as managed; the process-control server here (the scripted stand-in, told
    // nothing) cannot start it.
    ASSERT_TRUE(p.run("win64 2 " + p.folder() + "\\kernvale_scenarios.exe"));
    EXPECT_EQ(p.exitCode, 0u) << describe(p);
    EXPECT_EQ(p.line("callback msgBox "), "") << p.output;
    EXPECT_EQ(p.lines("createProcess "),
              (std::vector<std::string>{"createProcess 0xE0000019 pid 65535", "createProcess 0xE0000019 pid 65535"}))
        << describe(p);
    EXPECT_EQ(p.line("getOsProcs "), "getOsProcs 0xE000001B none") << "no Win64 host to list the processes";
    std::string trace = p.trace();
    EXPECT_NE(trace.find("ERROR: cannot start " + p.folder() + "\\brevkern26.exe"), std::string::npos) << trace;
    EXPECT_NE(trace.find("ERROR: spawnW64SessionMgr()"), std::string::npos);
}

// ---- ASP.NET pages

struct PageSetup {
    explicit PageSetup(ScenarioProcess& p) {
        // Under wine the programs a test starts take the DLL overrides the test itself was
        // started with: the runner finds the stand-in runtime only when the native one is allowed.
        char overrides[256] = "";
        GetEnvironmentVariableA("WINEDLLOVERRIDES", overrides, sizeof overrides);
        if (std::strstr(overrides, "mscoree") && !std::strstr(overrides, "mscoree=n"))
            ADD_FAILURE() << "run with WINEDLLOVERRIDES=\"mscoree=n;mshtml=\" (it is " << overrides << ")";
        corDir = p.path("cor");
        aspDir = corDir + "\\Temporary ASP.NET Files";
        CreateDirectoryA(corDir.c_str(), nullptr);
        CreateDirectoryA(aspDir.c_str(), nullptr);
        CreateDirectoryA(p.path("a b").c_str(), nullptr);
        CreateDirectoryA(p.path("site dir").c_str(), nullptr);
        launcherProgram = p.path("a b\\l.exe");
        CopyFileA((binDir() + "\\page_launcher.exe").c_str(), launcherProgram.c_str(), FALSE);
        page = p.path("site dir\\p.aspx");
        std::ofstream(page) << "<%@ Page %>";
        p.env["FAKE_COR_DIR"] = corDir;
        p.env["LAUNCH_RECORD_FILE"] = p.path("launch.txt");
        p.env["SCENARIO_PAGE"] = page;
        p.env["SCENARIO_LAUNCHER"] = "\"" + launcherProgram + "\" -x";
    }
    // The launcher's process id and command line.
    std::pair<DWORD, std::string> launch(const ScenarioProcess& p) const {
        std::string all = readFileText(p.path("launch.txt"));
        size_t nl = all.find('\n');
        if (nl == std::string::npos) return {0, all};
        return {DWORD(std::strtoul(all.c_str(), nullptr, 10)), all.substr(nl + 1)};
    }
    std::vector<std::string> aspEntries() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((aspDir + "\\*").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) return names;
        do
            if (std::strcmp(fd.cFileName, ".") != 0 && std::strcmp(fd.cFileName, "..") != 0)
                names.push_back(fd.cFileName);
        while (FindNextFileA(h, &fd));
        FindClose(h);
        return names;
    }
    std::string corDir, aspDir, launcherProgram, page;
};

TEST(AspNetPage, TheLauncherGetsThePageAndTheWorkerNamedByItsPidFileIsAttached) {
    ScenarioProcess p;
    PageSetup page(p);
    p.env["LAUNCH_PID_DIR"] = page.aspDir;
    p.env["LAUNCH_PID_NAME"] = "1234.pid";
    p.pcntrlScript = {"ok", "procs 300:C:\\x\\other.exe", "started 1234"};
    ASSERT_TRUE(p.run("create managed $SCENARIO_PAGE $SCENARIO_LAUNCHER"));
    auto [launcherPid, cmdLine] = page.launch(p);
    waitForProcessEnd(launcherPid, 0);
    EXPECT_EQ(p.exitCode, 0u) << describe(p);
    EXPECT_EQ(p.line("createProcess "), "createProcess 0x00000000 pid 1") << describe(p);
    EXPECT_EQ(cmdLine, "\"" + page.launcherProgram + "\" -x \"" + page.page + "\"");
    EXPECT_EQ(startCommands(p), (std::vector<std::pair<uint32_t, int32_t>>{{1, 1234}}));
    EXPECT_NE(p.trace().find("attach succeeded"), std::string::npos);
    EXPECT_EQ(page.aspEntries(), std::vector<std::string>{"Tovrandel_dbk_260"}) << "the folder and pid file go";
    EXPECT_EQ(readFileText(page.aspDir + "\\Tovrandel_dbk_260"), "10.5");
}

TEST(AspNetPage, WithoutAPidFileTheWaitEndsTheLauncherIsEndedAndTheAttachFails) {
    ScenarioProcess p;
    PageSetup page(p);
    std::ofstream(page.aspDir + "\\Tovrandel_dbk_260") << "10.5";
    CreateDirectoryA((page.aspDir + "\\Tovrandel.dbk_1").c_str(), nullptr);
    std::ofstream(page.aspDir + "\\Tovrandel.dbk_1\\old.pid") << "x";
    // A worker left from before, under the name of this system's worker program.
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&v);
#pragma GCC diagnostic pop
    std::string workerName = v.dwMajorVersion >= 5 && v.dwMinorVersion == 2 ? "w3wp.exe" : "aspnet_wp.exe";
    std::string oldWorker = p.path(workerName);
    CopyFileA((binDir() + "\\page_launcher.exe").c_str(), oldWorker.c_str(), FALSE);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION worker{};
    std::string workerCmd = "\"" + oldWorker + "\"";
    ASSERT_TRUE(CreateProcessA(nullptr, workerCmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &worker));
    p.pcntrlScript = {"ok",
                      "procs " + std::to_string(worker.dwProcessId) + ":C:\\x\\" + workerName + " 1:C:\\x\\other.exe"};
    ASSERT_TRUE(p.run("create managed $SCENARIO_PAGE $SCENARIO_LAUNCHER"));
    bool workerEnded = WaitForSingleObject(worker.hProcess, 30000) == WAIT_OBJECT_0;
    DWORD workerCode = 0;
    GetExitCodeProcess(worker.hProcess, &workerCode);
    if (!workerEnded) TerminateProcess(worker.hProcess, 9);
    CloseHandle(worker.hProcess);
    CloseHandle(worker.hThread);
    EXPECT_TRUE(workerEnded);
    EXPECT_EQ(workerCode, 0xFFFFFFFFu) << "the old worker is ended with -1";
    EXPECT_EQ(p.exitCode, 0u) << describe(p);
    EXPECT_EQ(p.line("createProcess "), "createProcess 0xE0000021 pid 0") << describe(p);
    std::string trace = p.trace();
    EXPECT_NE(trace.find("Tovrandel_dbk_260 found 1"), std::string::npos) << trace;
    EXPECT_NE(trace.find("timed out .."), std::string::npos);
    EXPECT_EQ(page.aspEntries(), std::vector<std::string>{"Tovrandel_dbk_260"}) << "leftovers and the folder go";
    DWORD launcherPid = page.launch(p).first;
    ASSERT_NE(launcherPid, 0u);
    HANDLE launcher = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, launcherPid);
    if (launcher) {
        EXPECT_EQ(WaitForSingleObject(launcher, 30000), WAIT_OBJECT_0) << "the launcher was ended";
        DWORD code = 99;
        GetExitCodeProcess(launcher, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(launcher);
    }
    ASSERT_TRUE(p.pcntrlEnded()) << "the process-control server ends after DESTRUCT";
    auto messages = p.pcntrlMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(wordAt(messages.back(), 0), 2u) << "the client is ended";
}

}  // namespace
