// The native process's start and attach as the debug seam sees them, its continue of the pending
// event, and its text conversions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "AssertCapture.h"
#include "NatProcFixtures.h"
#include "NatTraceCapture.h"
#include "TestEnv.h"
#include "W32EvFixture.h"

namespace {

TEST_F(W32EvTest, CreatesTheDebuggeeOnTheEventThreadWithItsFlagsAndCommandLine) {
    struct Case {
        const char* remote;   // DBK_RDBGSRV
        BOOL monitorSpawned;  // the session option
        uint32_t flags;
    };
    const Case cases[] = {{nullptr, 1, 0x4000431}, {nullptr, 0, 0x4000433}, {"1", 1, 0x4000433}};
    startSession(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        session->iDbkOpts.monitorSpawnedProcs = c.monitorSpawned;
        setEnv("DBK_RDBGSRV", c.remote);
        machine.announceCreate = false;
        kvn::W32Proc* p = create();
        setEnv("DBK_RDBGSRV", nullptr);
        ASSERT_NE(p, nullptr);
        auto calls = machine.named("CreateProcessW");
        ASSERT_FALSE(calls.empty());
        EXPECT_NE(calls.back().thread, std::this_thread::get_id());
        EXPECT_EQ(machine.created.flags, c.flags);
        EXPECT_EQ(machine.created.app, u"C:\\d\\p.exe");
        EXPECT_EQ(machine.created.cmdLine, u"\"C:\\d\\p.exe\" a b");
        EXPECT_FALSE(machine.created.inherit);
        EXPECT_EQ(machine.created.startup.cb, 68u);
        EXPECT_EQ(machine.created.startup.dwFlags, 0x81u);
        EXPECT_EQ(machine.created.startup.wShowWindow, 9u);
        EXPECT_STREQ(p->exeName, "p.exe");
        EXPECT_EQ(p->osProcId(), machine.nextPid - 8);
    }
    // Every debug call came from the one event thread.
    std::set<std::thread::id> threads;
    for (const auto& c : machine.calls()) threads.insert(c.thread);
    EXPECT_EQ(threads.size(), 1u);
}

TEST_F(W32EvTest, APathWithoutArgumentsGivesNoCommandLineAndTheEnvironmentIsCopiedWhole) {
    startSession(false);
    NatTraceCapture trace;
    std::u16string env = u"A=secret1";
    env += u'\0';
    env += u"BB=secret2";
    env += u'\0';
    env += u'\0';
    // The count given disagrees with the strings: that is reported, and every string is copied.
    DbkEnvBlock block{3, reinterpret_cast<DbkEnvChar*>(env.data())};
    AssertCapture asserts;
    auto* p = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
    char path[] = "C:\\d\\p.exe";
    char cwd[] = "C:\\work";
    ASSERT_EQ(p->init(path, nullptr, &block, cwd), 0u);
    session->acceptProcess(p, 0, false, nullptr);
    EXPECT_FALSE(machine.created.hadCmdLine);
    EXPECT_EQ(p->_createArgs, nullptr);
    EXPECT_EQ(machine.created.cwd, u"C:\\work");
    EXPECT_EQ(machine.created.env, env.substr(0, env.size() - 2));
    EXPECT_EQ(asserts.conditions(), std::vector<std::string>{"envBlock->nVars == varCount"});
    // Names reach the trace, values never.
    bool namedBoth = false;
    for (const std::string& line : trace.lines()) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        if (line.find("env[1] BB") != std::string::npos) namedBoth = true;
    }
    EXPECT_TRUE(namedBoth);
}

TEST_F(W32EvTest, AFailedCreationAnswersTheProcessCreateErrorWithTheOsError) {
    startSession(false);
    machine.createError = 2;
    auto* p = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
    char path[] = "C:\\d\\p.exe";
    char args[] = "a";
    // The start event is set on failure too, so this returns.
    EXPECT_EQ(p->init(path, args, nullptr, nullptr), 0xE0010001u);
    EXPECT_EQ(session->acceptProcess(p, 0xE0010001u, false, nullptr), 0xE0010001u);
    DbkErrInfo info{};
    info.dbkErrInfoStructSize = sizeof info;
    ASSERT_EQ(session->getLastErrInfo(&info), S_OK);
    EXPECT_EQ(info.errCode, uint32_t(DbkErr_PROC_CREATE_ERROR));
    EXPECT_EQ(info.errInfo.osErrInfo.osErrNum, 2);
    // Nothing is monitored: the thread sleeps and never waits for an event.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(machine.waits(), 0u);
    EXPECT_EQ(evThread()->nProcsMonitored.load(), 0);
}

TEST_F(W32EvTest, AttachEnablesThePrivilegeThenAttachesOnTheEventThread) {
    startSession(false);
    auto* p = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
    ASSERT_EQ(p->initAttach(0x777, DbkPCreate_ATTACH), 0u);
    session->acceptProcess(p, 0, false, nullptr);
    auto calls = machine.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "EnableDebugPrivilege");
    EXPECT_EQ(calls[1].name, "DebugActiveProcess");
    EXPECT_EQ(calls[1].a, 0x777u);
    EXPECT_NE(calls[1].thread, std::this_thread::get_id());
    EXPECT_EQ(p->osProcId(), 0x777u);

    // A refused attach is the same create error; a spawned child makes no OS call at all.
    machine.attachError = 5;
    auto* q = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
    EXPECT_EQ(q->initAttach(0x778, DbkPCreate_ATTACH), 0xE0010001u);
    q->DbkRelease();
    const size_t before = machine.calls().size();
    auto* r = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
    EXPECT_EQ(r->initAttach(0x779, DbkPCreate_SPAWN), 0u);
    EXPECT_EQ(machine.calls().size(), before);
    r->DbkRelease();
}

// applyContinue on a process with one event awaiting its continue (thread 0x44 on top).
TEST_F(W32EvTest, ApplyContinueContinuesThePendingEventOnce) {
    struct Case {
        const char* what;
        kvn::ContVal_t contVal;
        bool detachPending, synthetic, continueFails;
        uint32_t status;  // 0: no ContinueDebugEvent
        int depthAfter;
    };
    const Case cases[] = {
        {"continue", kvn::ContVal_CONTINUE, false, false, false, 0x00010002, 1},
        {"not handled", kvn::ContVal_EXCPT_CONTINUE, false, false, false, 0x80010001, 1},
        {"no continue keeps the thread", kvn::ContVal_NO_CONTINUE, false, false, false, 0, 2},
        {"a pending detach skips", kvn::ContVal_CONTINUE, true, false, false, 0, 2},
        {"a made-up event is not passed on", kvn::ContVal_CONTINUE, false, true, false, 0, 1},
        {"a failed continue still pops", kvn::ContVal_CONTINUE, false, false, true, 0x00010002, 1},
    };
    startSession(false);
    kvn::W32EvThread record(*session, "ev32", 2, nullptr, 30, 30);  // never started
    session->currEvThread = &record;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* made = new kvn::W32Proc(*session, 1, nullptr);
        kvn::W32Proc& proc = *made;
        proc.procInfo.processId = 0x600;
        proc.pushBlockingThread(0x40);
        proc.pushBlockingThread(0x44);
        proc.detachPending = c.detachPending;
        record.syntheticEvent = c.synthetic;
        machine.continueFails = c.continueFails;
        const size_t before = machine.named("ContinueDebugEvent").size();
        proc.applyContinue(c.contVal);
        auto calls = machine.named("ContinueDebugEvent");
        if (c.status) {
            ASSERT_EQ(calls.size(), before + 1);
            EXPECT_EQ(calls.back().a, 0x600u);
            EXPECT_EQ(calls.back().b, 0x44u);
            EXPECT_EQ(calls.back().c, c.status);
        } else {
            EXPECT_EQ(calls.size(), before);
        }
        EXPECT_EQ(proc._nBlockEventThreadIds, c.depthAfter);
        EXPECT_FALSE(record.syntheticEvent);
        proc.detachPending = false;
        made->DbkRelease();
    }
    machine.continueFails = false;
    session->currEvThread = nullptr;
}

TEST(W32TextConv, ConvertsBetweenUtf8AndUtf16WithoutLosingText) {
    struct Case {
        const char* utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"C:\\d\\p.exe", u"C:\\d\\p.exe"},
        {"\xC3\xA4\xE2\x82\xAC", u"\u00E4\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},  // a surrogate pair
        {"a\xFF"
         "b",
         u"a\uFFFD"
         "b"},  // an invalid byte
        {"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        char16_t* w = kvn::natUtf8ToUtf16(c.utf8);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(std::u16string(w), c.utf16);
        delete[] w;
        if (c.utf16.find(u'\uFFFD') != std::u16string::npos) continue;
        char back[32];
        kvn::natUtf16ToUtf8(c.utf16.c_str(), back, sizeof back);
        EXPECT_STREQ(back, c.utf8);
    }
    // A buffer too small ends at a whole character.
    char small[4];
    kvn::natUtf16ToUtf8(u"a\u20AC", small, sizeof small);
    EXPECT_STREQ(small, "a");
}

// What holds a thread is told when the thread is gone, and may leave the list while it is told.
class W32ProcDependentProbe : public kvn::NatThreadDependent {
public:
    void threadGone(IThread* t) override {
        told.push_back(t);
        if (leave) leave->removeThreadDependent(this);
    }
    std::vector<IThread*> told;
    kvn::W32Proc* leave = nullptr;
};

TEST_F(W32EvTest, ThreadDependentObjectsAreToldOfAGoneThread) {
    startSession(false);
    auto* made = new kvn::W32Proc(*session, 1, nullptr);
    kvn::W32Proc& proc = *made;
    W32ProcDependentProbe once, always;
    once.leave = &proc;
    proc.addThreadDependent(&once);
    proc.addThreadDependent(&always);
    IThread* gone = reinterpret_cast<IThread*>(&once);
    proc.threadGone(gone);
    proc.threadGone(nullptr);  // every thread
    EXPECT_EQ(once.told, std::vector<IThread*>{gone});
    EXPECT_EQ(always.told, (std::vector<IThread*>{gone, nullptr}));
    made->DbkRelease();
}

TEST_F(W32EvTest, OsInfoNeedsTheMappedProcessAndItsHandlesAreClosedOnce) {
    startSession(false);
    machine.announceCreate = false;
    kvn::W32Proc* p = create();
    ASSERT_NE(p, nullptr);
    uint32_t handle = 0, pid = 0;
    DbkProcAddr_t base{};
    EXPECT_EQ(uint32_t(p->procOsInfo(&handle, &pid, &base)), 0xE0000005u);
    p->procCreateInfo.hProcess = 0x1234;
    p->procCreateInfo.lpBaseOfImage = 0x400000;
    p->_procState = DbkPState_MAPPED;
    EXPECT_EQ(p->procOsInfo(&handle, &pid, &base), S_OK);
    EXPECT_EQ(handle, 0x1234u);
    EXPECT_EQ(pid, p->osProcId());
    EXPECT_EQ(base.form, uint32_t(DAF_32));
    EXPECT_EQ(base.u.a32.off, 0x400000u);

    p->closeOSHandles();
    p->closeOSHandles();
    EXPECT_EQ(machine.named("CloseHandle").size(), 2u);  // its thread and its process, once
    // A process whose creation failed has no handles to close at its release.
    machine.createError = 2;
    auto* failed = new kvn::W32Proc(*session, session->newDbkProcId(), nullptr);
    char path[] = "C:\\d\\q.exe";
    EXPECT_EQ(failed->init(path, nullptr, nullptr, nullptr), 0xE0010001u);
    failed->procInfo.hProcess = machine.handleOf(0x999);  // whatever the record holds
    failed->DbkRelease();
    EXPECT_EQ(machine.named("CloseHandle").size(), 2u);
}

TEST_F(W32EvTest, TheSessionsCreateAndAttachMakeNativeProcesses) {
    startSession(false);
    machine.announceCreate = false;
    TempDir dir;
    std::string exe = natWriteFile(dir, "x.exe", natExeBytes(0x40, "PE"));
    char args[] = "a";
    DbkProcId_t created = 0, attached = 0, failed = 7;
    ASSERT_EQ(session->createProcess(&created, nullptr, 0, exe.data(), nullptr, args, nullptr, nullptr, nullptr,
                                     DbkDebugAs_WIN32_NATIVE),
              S_OK);
    auto* p = dynamic_cast<kvn::W32Proc*>(session->getProc(created));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->_howCreated, DbkPCreate_CREATE);
    std::u16string line(u"\"");
    for (char c : exe) line += char16_t(static_cast<unsigned char>(c));
    line += u"\" a";
    EXPECT_EQ(machine.created.cmdLine, line);

    ASSERT_EQ(session->attachProcess(&attached, nullptr, 0, 0x321, 0, nullptr, DbkDebugAs_WIN32_NATIVE), S_OK);
    auto* a = dynamic_cast<kvn::W32Proc*>(session->getProc(attached));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->_howCreated, DbkPCreate_ATTACH);
    ASSERT_EQ(machine.named("DebugActiveProcess").size(), 1u);
    EXPECT_EQ(machine.named("DebugActiveProcess")[0].a, 0x321u);

    machine.createError = 2;
    EXPECT_EQ(uint32_t(session->createProcess(&failed, nullptr, 0, exe.data(), nullptr, args, nullptr, nullptr, nullptr,
                                              DbkDebugAs_WIN32_NATIVE)),
              0xE0010001u);
    EXPECT_EQ(failed, 0);
    int32_t n = 0;
    EXPECT_EQ(session->getProcIds(nullptr, 0, &n), S_OK);
    EXPECT_EQ(n, 2);
}

}  // namespace
