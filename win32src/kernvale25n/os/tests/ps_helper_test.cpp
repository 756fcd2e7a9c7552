// The machine's processes and their modules as the kernel lists them: psapi's growing id buffer,
// the WOW64 filter, names from modules or the image file, the 9x forms over ToolHelp, and the
// bindings' reports of missing functions.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "FakeW32ProcTable.h"
#include "NatTraceCapture.h"
#include "PsHelper.h"

namespace {

std::vector<uint32_t> natPsListed(kvn::PsHelper& helper) {
    std::vector<uint32_t> out;
    std::unique_ptr<kvn::ProcInfoIterator> it(helper.first());
    if (!it) return out;
    do out.push_back(it->pid());
    while (it->next());
    return out;
}

FakeW32Process natPsProc(uint32_t pid, bool wow64 = true, bool openable = true) {
    FakeW32Process p;
    p.pid = pid;
    p.wow64 = wow64;
    p.openable = openable;
    return p;
}

}  // namespace

TEST(NatPsHelper, NtRefreshDoublesTheIdBufferUntilTheListFitsAndKeepsTheOrder) {
    FakeW32ProcTable machine;
    std::vector<uint32_t> want;
    for (uint32_t i = 0; i < 300; ++i) {
        machine.processes.push_back(natPsProc(1000 - 3 * i));
        want.push_back(1000 - 3 * i);
    }
    std::unique_ptr<kvn::PsHelper> helper(kvn::PsHelper::create());
    ASSERT_NE(dynamic_cast<kvn::PsHelper_NTImpl*>(helper.get()), nullptr);
    ASSERT_TRUE(helper->refresh());
    EXPECT_EQ(machine.enumProcessesSizes, (std::vector<uint32_t>{1024, 2048}));
    EXPECT_EQ(natPsListed(*helper), want);
    EXPECT_EQ(machine.openHandles, 0);
}

TEST(NatPsHelper, UnderWow64OnlyTheWow64ProcessesRemainInOrder) {
    FakeW32ProcTable machine;
    machine.processes = {natPsProc(8, false), natPsProc(12),        natPsProc(16, true, false),
                         natPsProc(20),       natPsProc(24, false), natPsProc(28)};
    std::unique_ptr<kvn::PsHelper> helper(kvn::PsHelper::create());
    ASSERT_TRUE(helper->refresh());
    EXPECT_EQ(natPsListed(*helper), (std::vector<uint32_t>{8, 12, 16, 20, 24, 28}));

    machine.selfWow64 = true;
    ASSERT_TRUE(helper->refresh());
    EXPECT_EQ(natPsListed(*helper), (std::vector<uint32_t>{12, 20, 28}));
    std::unique_ptr<kvn::ProcInfoIterator> found(helper->find(20));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->pid(), 20u);
    EXPECT_EQ(helper->find(8), nullptr);
    found.reset();
    EXPECT_EQ(machine.openHandles, 0);

    // Without a 32-bit process nothing is listed, not the cleared ids.
    machine.processes = {natPsProc(8, false), natPsProc(12, true, false)};
    helper->refresh();
    EXPECT_EQ(helper->first(), nullptr);
    EXPECT_EQ(helper->find(0), nullptr);
}

TEST(NatPsHelper, NtNamesComeFromTheFirstModuleElseTheImageFile) {
    struct Case {
        const char* what;
        std::string firstModuleFile;
        bool imageFileNameExists;
        std::string wantName;
    };
    const Case cases[] = {
        {"first module, long form", "C:\\PROGRA~1\\App\\APP~1.EXE", true, "C:\\Program Files\\App\\Application.exe"},
        {"first module already long", "C:\\tools\\x.exe", true, "C:\\tools\\x.exe"},
        {"no module file name", "", true, "\\Device\\HarddiskVolume1\\app\\y.exe"},
        {"no image file function either", "", false, ""},
    };
    for (const Case& c : cases) {
        FakeW32ProcTable machine;
        machine.longPaths["C:\\PROGRA~1\\App\\APP~1.EXE"] = "C:\\Program Files\\App\\Application.exe";
        if (!c.imageFileNameExists) machine.missing.insert("GetProcessImageFileNameA");
        FakeW32Process p = natPsProc(40);
        p.imageFileName = "\\Device\\HarddiskVolume1\\app\\y.exe";
        p.modules = {{0x400000, c.firstModuleFile, "app.exe", 0x400000, 0x1000},
                     {0x77000000, "C:\\windows\\ntdll.dll", "ntdll.dll", 0x77000000, 0x9000}};
        machine.processes = {p};
        AssertCapture asserts;
        std::unique_ptr<kvn::PsHelper> helper(kvn::PsHelper::create());
        ASSERT_TRUE(helper->refresh());
        std::unique_ptr<kvn::ProcInfoIterator> it(helper->first());
        ASSERT_NE(it, nullptr);
        char buf[1024] = "SYSTEM";
        int n = it->name(buf, sizeof buf);
        EXPECT_EQ(std::string(buf, size_t(n)), c.wantName) << c.what;
        if (!c.imageFileNameExists && c.firstModuleFile.empty()) {
            EXPECT_EQ(n, 0) << c.what;
        }
        // A missing GetProcessImageFileNameA is no fault.
        EXPECT_TRUE(asserts.messages.empty()) << c.what;
    }
}

TEST(NatPsHelper, NtModulesAnswerTheTotalAndAnUnopenableProcessHasNoName) {
    FakeW32ProcTable machine;
    FakeW32Process p = natPsProc(40);
    p.modules = {{0x400000, "C:\\a.exe", "a.exe", 0x400000, 0x3000},
                 {0x10000000, "C:\\b.dll", "b.dll", 0x10000000, 0x2000},
                 {0x20000000, "C:\\c.dll", "c.dll", 0x20000000, 0x1000}};
    machine.processes = {p, natPsProc(44, true, false)};
    std::unique_ptr<kvn::PsHelper> helper(kvn::PsHelper::create());
    ASSERT_TRUE(helper->refresh());
    std::unique_ptr<kvn::ProcInfoIterator> it(helper->first());
    kvn::NatHmodule mods[1] = {};
    EXPECT_EQ(it->modules(mods, 1), 3);
    EXPECT_EQ(mods[0], reinterpret_cast<void*>(0x400000));
    char base[16];
    EXPECT_EQ(it->moduleBaseName(reinterpret_cast<void*>(0x10000000), base, sizeof base), 5);
    EXPECT_STREQ(base, "b.dll");
    kvn::NatModuleInfo info{};
    ASSERT_TRUE(it->moduleInfo(reinterpret_cast<void*>(0x20000000), &info));
    EXPECT_EQ(info.lpBaseOfDll, reinterpret_cast<void*>(0x20000000));
    EXPECT_EQ(info.SizeOfImage, 0x1000u);

    // The process that cannot be opened is listed; its name and modules come back empty.
    ASSERT_TRUE(it->next());
    EXPECT_EQ(it->pid(), 44u);
    char name[64] = "";
    EXPECT_EQ(it->name(name, sizeof name), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(it->modules(mods, 1), 0);
    EXPECT_FALSE(it->next());
}

TEST(NatPsHelper, MissingFunctionsAreReportedAndTheirCallsSkipped) {
    struct Case {
        const char* missing;
        const char* wantCondition;
    };
    const Case cases[] = {{"EnumProcesses", "ok()"}, {"psapi.dll", "inst"}};
    for (const Case& c : cases) {
        FakeW32ProcTable machine;
        machine.processes = {natPsProc(8)};
        machine.missing.insert(c.missing);
        AssertCapture asserts;
        std::unique_ptr<kvn::PsHelper> helper(kvn::PsHelper::create());
        EXPECT_FALSE(helper->refresh()) << c.missing;
        EXPECT_EQ(helper->first(), nullptr) << c.missing;
        EXPECT_EQ(asserts.conditions(), (std::vector<std::string>{c.wantCondition})) << c.missing;
    }
}

TEST(NatPsHelper, AnUnknownPlatformGetsTheNtFormWithAWarning) {
    NatTraceCapture trace;
    FakeW32ProcTable machine;
    machine.platformId = 3;
    AssertCapture asserts;
    std::unique_ptr<kvn::PsHelper> helper(kvn::PsHelper::create());
    EXPECT_NE(dynamic_cast<kvn::PsHelper_NTImpl*>(helper.get()), nullptr);
    EXPECT_EQ(asserts.conditions(), (std::vector<std::string>{"!\"unknown win32 version!\""}));
}

TEST(NatPsHelper, The9xFormWalksToolhelpSnapshots) {
    FakeW32ProcTable machine;
    machine.platformId = 1;
    FakeW32Process a = natPsProc(0x100);
    a.exeFile = "C:\\WINDOWS\\EXPLORER.EXE";
    a.modules = {{0x400000, "C:\\WINDOWS\\EXPLORER.EXE", "EXPLORER.EXE", 0x400000, 0x5000},
                 {0xBFF70000, "C:\\WINDOWS\\SYSTEM\\KERNEL32.DLL", "KERNEL32.DLL", 0xBFF70000, 0x8000}};
    FakeW32Process b = natPsProc(0x200);
    b.exeFile = "C:\\APP.EXE";
    machine.processes = {a, b};
    std::unique_ptr<kvn::PsHelper> helper(kvn::PsHelper::create());
    ASSERT_NE(dynamic_cast<kvn::PsHelper_9xImpl*>(helper.get()), nullptr);
    ASSERT_TRUE(helper->refresh());
    EXPECT_EQ(natPsListed(*helper), (std::vector<uint32_t>{0x100, 0x200}));
    EXPECT_EQ(helper->find(0), nullptr);
    EXPECT_EQ(helper->find(0x300), nullptr);

    std::unique_ptr<kvn::ProcInfoIterator> it(helper->find(0x100));
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->name(nullptr, 0), int(std::strlen("C:\\WINDOWS\\EXPLORER.EXE")) + 1);
    char small[8];
    EXPECT_EQ(it->name(small, sizeof small), 8);
    EXPECT_STREQ(small, "C:\\WIND");
    kvn::NatHmodule mods[4] = {};
    EXPECT_EQ(it->modules(nullptr, 0), 2);
    EXPECT_EQ(it->modules(mods, 4), 4);  // the room, not the count
    EXPECT_EQ(mods[1], reinterpret_cast<void*>(0xBFF70000));
    char path[64];
    EXPECT_EQ(it->moduleFileName(mods[1], path, sizeof path), int(std::strlen("C:\\WINDOWS\\SYSTEM\\KERNEL32.DLL")));
    EXPECT_STREQ(path, "C:\\WINDOWS\\SYSTEM\\KERNEL32.DLL");
    EXPECT_EQ(it->moduleBaseName(reinterpret_cast<void*>(0x1234), path, sizeof path), 0);
    kvn::NatModuleInfo info{};
    ASSERT_TRUE(it->moduleInfo(mods[1], &info));
    EXPECT_EQ(info.SizeOfImage, 0x8000u);
    EXPECT_EQ(info.EntryPoint, nullptr);
    it.reset();
    helper.reset();
    EXPECT_EQ(machine.openHandles, 0);
}

#ifdef _WIN32
#include <windows.h>

#include <map>

#include "ChildProgram.h"

TEST(NatPsHelperSystem, TheListingHoldsThisProgramAndARunningChildWithItsFullPath) {
    kvn::setNatWinLibs(nullptr);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    ASSERT_TRUE(CreatePipe(&inRead, &inWrite, &inherit, 0));
    ASSERT_TRUE(CreatePipe(&outRead, &outWrite, &inherit, 0));
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    std::string childExe = testchild::binDir() + "kvn_stdin_child.exe";
    std::string cmd = "\"" + childExe + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(childExe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        << GetLastError();
    CloseHandle(inRead);
    CloseHandle(outWrite);
    char up = 0;
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(outRead, &up, 1, &n, nullptr) && up == 'r');

    std::unique_ptr<kvn::PsHelper> helper(kvn::PsHelper::create());
    ASSERT_TRUE(helper->refresh());
    std::map<uint32_t, std::string> listed;
    {
        std::unique_ptr<kvn::ProcInfoIterator> it(helper->first());
        ASSERT_NE(it, nullptr);
        do {
            char name[1024] = "";
            it->name(name, sizeof name);
            listed[it->pid()] = name;
        } while (it->next());
    }
    CloseHandle(inWrite);  // the child ends
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(outRead);

    EXPECT_EQ(listed.count(GetCurrentProcessId()), 1u);
    ASSERT_EQ(listed.count(pi.dwProcessId), 1u);
    EXPECT_EQ(_stricmp(listed[pi.dwProcessId].c_str(), childExe.c_str()), 0) << listed[pi.dwProcessId];
}
#endif
