// What a process answers itself: its options with their defaults and errors, the option one resume
// consumes, the callbacks and the high-level event breakpoint (the two calls that work after an
// abort), and a link-unit reload from a file that is not there.
#include <gtest/gtest.h>

#include <cstring>

#include "NatProcFixtures.h"

namespace {

// Each test works on a fresh NatTestProc built on the base fixture's session, and talks to it
// directly, without a running debuggee. Options travel in a DbkOption record that setOpt reads and
// getOpt fills in place, so the tests build a new record before reading back. Fields that an
// answer must overwrite are first given a wrong value, so a call that returns S_OK without writing
// is caught. The abort test changes the shared session for good, which is harmless because SetUp
// and TearDown frame every test.
class NatProcOptionsTest : public NatProcSessionTest {
protected:
    void SetUp() override {
        NatProcSessionTest::SetUp();
        proc = new NatTestProc(*session, 1, &procClient);
    }
    void TearDown() override {
        // The process goes before the base fixture's teardown because it was constructed on that
        // fixture's session.
        proc->Release();
        NatProcSessionTest::TearDown();
    }
    // The size must match exactly, since both setOpt and getOpt refuse a record of another size.
    // Zeroing leaves every setting at 0 or null until a test fills it.
    static DbkOption option(uint32_t code) {
        DbkOption opt;
        std::memset(&opt, 0, sizeof opt);
        opt.dbkOptionStructSize = int32_t(sizeof opt);
        opt.optionCode = DbkOption_t(code);
        return opt;
    }
    NatTestProc* proc = nullptr;
};

TEST_F(NatProcOptionsTest, ANewProcessTracesEveryEventButWindowMessagesAndStopsOnNothing) {
    DbkOption opt = option(DbkProcOpt_TRACED_EVENTS_MASK);
    ASSERT_EQ(proc->getOpt(&opt), S_OK);
    // 127999 is 0x1F3FF: the low seventeen bits are set except bits 10 and 11.
    EXPECT_EQ(opt.optionSetting.tracedEvents.evMask, 127999u);
    for (uint32_t code :
         {DbkProcOpt_STOP_ON_DLL_LOAD, DbkProcOpt_STOP_ON_DLL_UNLOAD, DbkProcOpt_ON_RESUME_SET_HANDLED,
          DbkProcOpt_FORCE_DEFAULTEVAL, DbkProcOpt_STOP_ON_THREAD_EXIT, DbkProcOpt_VARIABLE_VIEW_MASK}) {
        opt = option(code);
        // All six codes are read through stopOnDllLoad, so the loop relies on their settings
        // sharing one place in optionSetting. The 5 must come back as 0.
        opt.optionSetting.stopOnDllLoad.onOff = 5;
        ASSERT_EQ(proc->getOpt(&opt), S_OK) << code;
        EXPECT_EQ(opt.optionSetting.stopOnDllLoad.onOff, 0) << code;
    }
}

TEST_F(NatProcOptionsTest, ExceptionRangesAreCopiedAsRoomAllowsAndClearedByAnEmptySet) {
    DbkExcptRange_t ranges[3] = {{0xC0000005u, 0xC0000005u}, {0x80000003u, 0x80000004u}, {0xE0000000u, 0xEFFFFFFFu}};
    DbkOption opt = option(DbkProcOpt_STOP_ON_1STCHANCE_EXCPT);
    opt.optionSetting.stopOn1stChanceExcpt.nRanges = 3;
    opt.optionSetting.stopOn1stChanceExcpt.ranges = ranges;
    ASSERT_EQ(proc->setOpt(&opt), S_OK);

    DbkExcptRange_t room[2] = {{1, 1}, {1, 1}};
    opt = option(DbkProcOpt_STOP_ON_1STCHANCE_EXCPT);
    // On a get, nRanges is the room the caller offers, while nRangesSet reports how many ranges
    // the process holds. With room for 1 and 3 held, one range is copied and the answer is still
    // 3, so a caller can tell that its array was too short. The second element of room is a guard.
    opt.optionSetting.stopOn1stChanceExcpt.nRanges = 1;
    opt.optionSetting.stopOn1stChanceExcpt.ranges = room;
    ASSERT_EQ(proc->getOpt(&opt), S_OK);
    EXPECT_EQ(opt.optionSetting.stopOn1stChanceExcpt.nRangesSet, 3);
    EXPECT_EQ(room[0].lowVal, 0xC0000005u);
    EXPECT_EQ(room[1].lowVal, 1u);  // past the caller's room

    opt = option(DbkProcOpt_STOP_ON_1STCHANCE_EXCPT);
    // A null array counts as an empty set whatever nRanges says: the 2 here is not followed, and
    // the three earlier ranges are dropped.
    opt.optionSetting.stopOn1stChanceExcpt.nRanges = 2;
    opt.optionSetting.stopOn1stChanceExcpt.ranges = nullptr;
    ASSERT_EQ(proc->setOpt(&opt), S_OK);
    opt = option(DbkProcOpt_STOP_ON_1STCHANCE_EXCPT);
    opt.optionSetting.stopOn1stChanceExcpt.nRangesSet = 9;
    ASSERT_EQ(proc->getOpt(&opt), S_OK);
    EXPECT_EQ(opt.optionSetting.stopOn1stChanceExcpt.nRangesSet, 0);
}

// Setting and getting are judged separately: an option may be accepted by setOpt and still be
// refused by getOpt, so each row carries both answers.
TEST_F(NatProcOptionsTest, OptionsThatCannotBeReadOrAreNotThisKernelsAreRefused) {
    struct Row {
        uint32_t code;
        uint32_t set, get;
    };
    const Row rows[] = {
        {DbkProcOpt_EVALUATOR_OPTION, 0, 0xE0000013u},         // taken and ignored
        {DbkProcOpt_DISASM_HEX_CONST_OPTION, 0, 0xE0000013u},  // kept, never read back
        {DbkProcOpt_OLERPC_ATTACH, 0, 0},
        {DbkProcOpt_CORBARPC_ATTACH, 0, 0},
        {12, 0xE0000013u, 0xE0000013u},
        {DbkProcOpt_UNGRAB_ON_STOP, 0xE0000013u, 0xE0000013u},
        {DbkProcOpt_QUALIFY_METHODS, 0xE0000013u, 0xE0000013u},
        {3, 0xE0000013u, 0xE0000013u},
    };
    char hex[] = "0x%X";
    for (const Row& row : rows) {
        DbkOption opt = option(row.code);
        // A zeroed record would hand over a null format string, so this row supplies a real one.
        if (row.code == DbkProcOpt_DISASM_HEX_CONST_OPTION)
            opt.optionSetting.disasmHexConstOption_t.formatSpecifier = hex;
        EXPECT_EQ(uint32_t(proc->setOpt(&opt)), row.set) << row.code;
        opt = option(row.code);
        EXPECT_EQ(uint32_t(proc->getOpt(&opt)), row.get) << row.code;
    }
    DbkOption opt = option(DbkProcOpt_STOP_ON_DLL_LOAD);
    // The code itself is valid, as the defaults test reads it, so the size alone causes these
    // refusals.
    opt.dbkOptionStructSize += 4;
    EXPECT_EQ(uint32_t(proc->setOpt(&opt)), 0xE0000013u);
    EXPECT_EQ(uint32_t(proc->getOpt(&opt)), 0xE0000013u);
    EXPECT_EQ(uint32_t(proc->getOpt(nullptr)), 0xE0000013u);
}

TEST_F(NatProcOptionsTest, SetHandledOnResumeIsConsumedByTheResumeThatAsksToClear) {
    DbkOption opt = option(DbkProcOpt_ON_RESUME_SET_HANDLED);
    opt.optionSetting.onResumeSetHandled.onOff = 1;
    ASSERT_EQ(proc->setOpt(&opt), S_OK);
    // An argument of 0 reads the flag and leaves it set; 1 reads and clears it. The order matters:
    // the first call must not use up the flag, the second still sees 1, and the third finds 0.
    EXPECT_EQ(proc->takeOnResumeSetHandled(0), 1);
    EXPECT_EQ(proc->takeOnResumeSetHandled(1), 1);
    EXPECT_EQ(proc->takeOnResumeSetHandled(1), 0);
}

TEST_F(NatProcOptionsTest, AfterAnAbortOnlyTheEventBreakpointAndTheCallbacksStillWork) {
    NatTestBkPtClient bpClient;
    IDbkHLEvBkPt* first = nullptr;
    // Made before the abort, so that the later call has an existing breakpoint to hand back.
    ASSERT_EQ(proc->setHLEvBkPt(&bpClient, &first), S_OK);
    session->setSessionAbort();
    DbkOption opt = option(DbkProcOpt_STOP_ON_DLL_LOAD);
    EXPECT_EQ(uint32_t(proc->getOpt(&opt)), 0xE000001Au);
    EXPECT_EQ(uint32_t(proc->setOpt(&opt)), 0xE000001Au);
    DbkProcId_t id = 0;
    EXPECT_EQ(uint32_t(proc->dbkProcId(&id)), 0xE000001Au);
    int32_t n = 0;
    EXPECT_EQ(uint32_t(proc->getThreadIds(nullptr, 0, &n)), 0xE000001Au);
    char missing[] = "/no/such/file.exe";
    // The abort is checked before the file: in a live session the same missing path answers S_OK.
    EXPECT_EQ(uint32_t(proc->reloadLinkUnit(0x80000001u, missing, nullptr)), 0xE000001Au);

    IDbkHLEvBkPt* second = nullptr;
    EXPECT_EQ(proc->setHLEvBkPt(&bpClient, &second), S_OK);
    EXPECT_EQ(second, first);
    EXPECT_EQ(hooks.hlMade, 1);
    EXPECT_EQ(hooks.hl.refs, 3);  // the kernel's and one for each call
    EXPECT_EQ(bpClient.refs, 3);
    TestProcClient other;
    EXPECT_EQ(proc->setClntOps(&other), S_OK);
    EXPECT_EQ(proc->callBacks, &other);
    // The process adds its own reference to the new callbacks and drops it when they are replaced
    // by null. That must happen inside the test, because other is a local and the process is
    // released only in TearDown.
    EXPECT_EQ(other.refs, 2);
    EXPECT_EQ(proc->setClntOps(nullptr), S_OK);
    EXPECT_EQ(other.refs, 1);
    hooks.hl.refs -= 2;  // the client's references
}

TEST_F(NatProcOptionsTest, AReloadFromAFileThatIsNotThereChangesNothing) {
    hooks.calls.clear();
    // Replaces the back end's reload with one that fails the test, so reaching it at all is the
    // error.
    kvn::backEnd().reloadImage = [](kvn::NatProc&, DbkLinkUnitId_t, const char*) -> uint32_t {
        ADD_FAILURE() << "reloaded";
        return 0;
    };
    char missing[] = "/no/such/file.exe";
    // S_OK does not mean that an image was reloaded: a missing file and a null path both answer
    // it.
    EXPECT_EQ(proc->reloadLinkUnit(0x80000001u, missing, nullptr), S_OK);
    EXPECT_EQ(proc->reloadLinkUnit(0x80000001u, nullptr, nullptr), S_OK);
}

TEST_F(NatProcOptionsTest, BreakpointSlotsWithoutTheirBackEndAnswerAnErrorAndLookupsFindNothing) {
    NatTestBkPtClient bpClient;
    DbkProcAddr_t at;
    std::memset(&at, 0, sizeof at);
    at.form = DAF_32;
    at.u.a32.off = 0x401000;
    // Starts out non-null, so the check below proves that the failed call cleared it. The client's
    // count staying at 1 shows that no reference was kept either.
    IDbkAddrBkPt* bp = reinterpret_cast<IDbkAddrBkPt*>(&at);
    EXPECT_EQ(uint32_t(proc->newAddrBkPt(&bpClient, &at, 1, DbkMemAcc_t(0), &bp)), 0xE0000009u);
    EXPECT_EQ(bp, nullptr);
    EXPECT_EQ(bpClient.refs, 1);
    EXPECT_EQ(uint32_t(proc->delAllBkPts()), 0xE0000009u);
    for (DbkLinkUnitId_t id : {DbkLinkUnitId_t(1), DbkLinkUnitId_t(0x80000001u), InvalidDbkLinkUnitId}) {
        IDbkLinkUnit* lu = reinterpret_cast<IDbkLinkUnit*>(&at);
        // An unknown id is not an error, so a caller must test the returned pointer and not the
        // result.
        EXPECT_EQ(proc->getLinkUnit(id, &lu), S_OK) << id;
        EXPECT_EQ(lu, nullptr) << id;
    }
    EXPECT_TRUE(client.boxes.empty());
}

}  // namespace
