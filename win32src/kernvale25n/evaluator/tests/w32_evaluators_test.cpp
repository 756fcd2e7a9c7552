// The evaluators of the native process over real i686 DLLs and the stand-in evaluator library:
// which evaluators meet an image whose symbols the client ignores, a host added late meeting every
// image in load order with its search path, a host that cannot be loaded, the evaluator queries,
// the link name and enclosing routine of an address and the reset after an abandoned function call.
#if defined(FAKE_W32_FWD_DLL) && defined(FAKE_W32_PLAIN_DLL_A)

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "NatEval32.h"
#include "W32ImageFixtures.h"

namespace {

// The stand-in library's calls that introduce images: search paths and symbol tables.
std::vector<std::string> imageCalls() {
    std::vector<std::string> out;
    for (const std::string& c : fakeCalls())
        if (c.rfind("setOption", 0) == 0 || c == "addSymTab") out.push_back(c);
    return out;
}

// The image's link units in one evaluator.
std::vector<ILinkUnit*> unitsIn(kvn::W32Proc& proc, PEFile* pe, IEvaluator* e) {
    std::vector<ILinkUnit*> out;
    for (ILinkUnit* lu : proc.linkUnitsOf(static_cast<ExeFile*>(pe)))
        if (lu->_ourEvaluator == e) out.push_back(lu);
    return out;
}

std::string deltaAdded(DbkEvalTy_t ty) { return "delta " + std::to_string(int(ty)) + " added"; }

}  // namespace

TEST_F(W32ImageTest, AnImageWhoseSymbolsAreIgnoredReachesOnlyTheEvaluatorWithoutDebugInfo) {
    const std::string b = copyDll(FAKE_W32_PLAIN_DLL_B, "plainb.dll", "rsm");
    const std::string a = copyDll(FAKE_W32_PLAIN_DLL_A, "plaina.dll", "rsm");
    images.answers["plaina.dll"] = {true, "C:\\ignored"};
    const fakew32::FakeDllLoad loadB = loadDll(b);
    const fakew32::FakeDllLoad loadA = loadDll(a);
    EXPECT_EQ(images.notices,
              (std::vector<std::string>{"preload plainb.dll", deltaAdded(DbkEval_OSTREL), "preload plaina.dll"}));
    PEFile* peA = proc->peFileMap(loadA.image.base);
    ASSERT_NE(peA, nullptr);
    EXPECT_TRUE(peA->ignoreSymbols);
    EXPECT_EQ(peA->evalTy, DbkEval_ASM) << "its symbol file is not read";
    IEvaluator* host = proc->findEvaluator(DbkEval_OSTREL);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(unitImages(host), std::vector<std::string>{b});

    // The evaluator without debug information, made when an address first needs it, has both.
    IEvaluator* asmEval = proc->evaluatorAtAddr(loadA.image.base + 0x1000);
    ASSERT_NE(asmEval, nullptr);
    EXPECT_EQ(asmEval->_evalTy, DbkEval_ASM);
    EXPECT_EQ(unitImages(asmEval), (std::vector<std::string>{b, a}));

    // A host added later still meets only the other image.
    fakeCalls();
    auto* late = new kvn::NatEval32(DbkEval_KVC, *proc);
    ASSERT_TRUE(proc->addEvaluator(late));
    EXPECT_EQ(unitImages(late), std::vector<std::string>{b});
    EXPECT_EQ(imageCalls(), (std::vector<std::string>{"setOption ", "addSymTab"}));
}

TEST_F(W32ImageTest, AHostAddedLateMeetsEveryImageInLoadOrderEachAfterItsSearchPath) {
    const std::string paths[] = {copyDll(FAKE_W32_FWD_DLL, "fwdlib.dll"), copyDll(FAKE_W32_PLAIN_DLL_A, "plaina.dll"),
                                 copyDll(FAKE_W32_PLAIN_DLL_B, "plainb.dll")};
    images.answers["fwdlib.dll"] = {false, "C:\\syms\\fwd"};
    images.answers["plaina.dll"] = {false, "D:\\a;E:\\a2"};
    for (const std::string& p : paths) loadDll(p);
    EXPECT_EQ(images.notices, (std::vector<std::string>{"preload fwdlib.dll", deltaAdded(DbkEval_ASM),
                                                        "preload plaina.dll", "preload plainb.dll"}));
    images.notices.clear();
    images.symTabsAtDelta.clear();
    fakeCalls();

    auto* host = new kvn::NatEval32(DbkEval_OSTREL, *proc);
    ASSERT_TRUE(proc->addEvaluator(host));
    EXPECT_EQ(images.notices, std::vector<std::string>{deltaAdded(DbkEval_OSTREL)});
    EXPECT_EQ(images.symTabsAtDelta, std::vector<int>{0}) << "the client hears of the host before any image";
    EXPECT_EQ(imageCalls(), (std::vector<std::string>{"setOption C:\\syms\\fwd", "addSymTab", "setOption D:\\a;E:\\a2",
                                                      "addSymTab", "setOption ", "addSymTab"}));
    ASSERT_EQ(fakeScript().nSymTabCalls, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fakeScript().symTabCalls[i].path, paths[i]);
    EXPECT_EQ(unitImages(host), (std::vector<std::string>{paths[0], paths[1], paths[2]}));
    EXPECT_EQ(proc->evaluators.lastElem(), host);
}

TEST_F(W32ImageTest, AHostThatCannotBeLoadedAddsNothing) {
    fakeScript().initFails = true;
    const fakew32::FakeDllLoad load = loadDll(copyDll(FAKE_W32_PLAIN_DLL_A, "plaina.dll", "rsm"));
    PEFile* pe = proc->peFileMap(load.image.base);
    ASSERT_NE(pe, nullptr);
    EXPECT_EQ(pe->evalTy, DbkEval_ASM) << "falls back to the evaluator without debug information";
    EXPECT_EQ(proc->findEvaluator(DbkEval_OSTREL), nullptr);
    EXPECT_EQ(images.notices, std::vector<std::string>{"preload plaina.dll"});
    // The evaluator it fell back to meets it when it is made.
    IEvaluator* asmEval = proc->evaluatorAtAddr(load.image.base);
    ASSERT_NE(asmEval, nullptr);
    EXPECT_EQ(unitImages(asmEval), std::vector<std::string>{pe->path()});

    images.notices.clear();
    const size_t before = proc->stackSources.size();
    auto* host = new kvn::NatEval32(DbkEval_KVC, *proc);
    EXPECT_FALSE(proc->addEvaluator(host));
    host->DbkRelease();
    EXPECT_TRUE(images.notices.empty());
    EXPECT_EQ(proc->findEvaluator(DbkEval_KVC), nullptr);
    EXPECT_EQ(proc->stackSources.size(), before);
    // The host reports each failed load itself.
    EXPECT_EQ(client.boxes.size(), 2u);
    for (const auto& box : client.boxes) EXPECT_NE(box.text.find("could not initialize evaluator"), std::string::npos);
    client.boxes.clear();
    session->sessionAbort = false;
}

TEST_F(W32ImageTest, EvaluatorQueriesAnswerWhatTheProcessHas) {
    IDbkEvaluator* got = reinterpret_cast<IDbkEvaluator*>(1);
    EXPECT_EQ(proc->getEvaluator(DbkEval_OSTREL, &got), S_OK);
    EXPECT_EQ(got, nullptr) << "not loaded by the query";
    EXPECT_EQ(proc->getEvaluator(DbkEval_ASM, &got), S_OK);
    ASSERT_NE(got, nullptr) << "the evaluator without debug information is made";
    got->Release();

    loadDll(copyDll(FAKE_W32_PLAIN_DLL_B, "plainb.dll", "rsm"));
    loadDll(copyDll(FAKE_W32_FWD_DLL, "fwdlib.dll", "qds"));
    EXPECT_EQ(proc->getEvaluator(DbkEval_KVC, &got), S_OK);
    ASSERT_NE(got, nullptr);
    DbkEvalTy_t ty = DbkEval_MS_C;
    got->evalTy(&ty);
    EXPECT_EQ(ty, DbkEval_KVC);
    got->Release();

    struct Row {
        int32_t max;
        std::vector<DbkEvalTy_t> types;
        int32_t count;
    } rows[] = {
        {0, {}, 1},
        {2, {DbkEval_ASM, DbkEval_OSTREL}, 3},
        {3, {DbkEval_ASM, DbkEval_OSTREL, DbkEval_KVC}, 3},
        {5, {DbkEval_ASM, DbkEval_OSTREL, DbkEval_KVC}, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "room for " << r.max);
        std::vector<DbkEvalTy_t> vec(6, DbkEval_MS_C);
        int32_t n = -1;
        EXPECT_EQ(proc->getEvaluatorIds(vec.data(), r.max, &n), S_OK);
        EXPECT_EQ(n, r.count);
        EXPECT_EQ(std::vector<DbkEvalTy_t>(vec.begin(), vec.begin() + long(r.types.size())), r.types);
        EXPECT_EQ(vec[r.types.size()], DbkEval_MS_C) << "nothing written past the room";
    }

    // Every link unit is found by its id; an id no evaluator has finds nothing.
    IListIter<IEvaluator> evals(proc->evaluators);
    int units = 0;
    while (IEvaluator* e = evals.next()) {
        IListIter<ILinkUnit> it(e->linkUnitPtrList);
        while (ILinkUnit* lu = it.next()) {
            EXPECT_EQ(proc->getLinkUnit(lu->_linkUnitId), lu);
            ++units;
        }
    }
    EXPECT_EQ(units, 6) << "each of the two images in each of the three evaluators";
    EXPECT_EQ(proc->getLinkUnit(0x8000FFFFu), nullptr);

    session->sessionAbort = true;
    int32_t n = -1;
    EXPECT_EQ(uint32_t(proc->getEvaluatorIds(nullptr, 2, &n)), 0xE000001Au);
    EXPECT_EQ(uint32_t(proc->getEvaluator(DbkEval_ASM, &got)), 0xE000001Au);
    EXPECT_EQ(n, -1);
    session->sessionAbort = false;
}

TEST_F(W32ImageTest, TheLinkNameAndEnclosingRoutineOfAnAddressComeFromTheEvaluatorOfItsImage) {
    const fakew32::FakeDllLoad withSyms = loadDll(copyDll(FAKE_W32_PLAIN_DLL_A, "plaina.dll", "rsm"));
    const fakew32::FakeDllLoad plain = loadDll(copyDll(FAKE_W32_PLAIN_DLL_B, "plainb.dll"));
    fakeScript().linkName = "@Plaina@First$qqrv";
    fakeScript().functionAddress = withSyms.image.base + 0x1000;
    struct Row {
        const char* what;
        uint32_t at;
        BOOL found;
        const char* name;
        uint32_t start;
        bool hostAsked;
    } rows[] = {
        {"in the image with symbols", withSyms.image.base + 0x1010, TRUE, "@Plaina@First$qqrv",
         withSyms.image.base + 0x1000, true},
        {"in the image without", plain.image.base + 0x1010, FALSE, "", 0, false},
        {"in no image", 0x1000, FALSE, "", 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        fakeScript().linkNameAskedAt = fakeScript().functionAskedAt = 0;
        DbkProcAddr_t at{};
        at.form = DAF_32;
        at.u.a32.off = r.at;
        char name[32] = "unset";
        BOOL found = -1;
        EXPECT_EQ(proc->getLinkName(&at, name, sizeof name, &found), S_OK);
        EXPECT_EQ(found, r.found);
        if (r.found) EXPECT_STREQ(name, r.name);
        DbkProcAddr_t start{};
        start.form = DAF_Invalid;
        start.u.a32.off = 0xDEAD;
        EXPECT_EQ(proc->addrOfEnclosingProcedure(&at, &start), S_OK);
        EXPECT_EQ(start.form, DAF_32);
        EXPECT_EQ(start.u.a32.off, r.start);
        EXPECT_EQ(fakeScript().linkNameAskedAt, r.hostAsked ? r.at : 0u);
        EXPECT_EQ(fakeScript().functionAskedAt, r.hostAsked ? r.at : 0u);
    }

    DbkProcAddr_t at{};
    at.form = DAF_32;
    at.u.a32.off = withSyms.image.base + 0x1010;
    char name[8] = {};
    BOOL found = FALSE;
    session->sessionAbort = true;
    EXPECT_EQ(uint32_t(proc->getLinkName(&at, name, sizeof name, &found)), 0xE000001Au);
    EXPECT_EQ(uint32_t(proc->addrOfEnclosingProcedure(&at, &at)), 0xE000001Au);
    session->sessionAbort = false;
}

TEST_F(W32ImageTest, AReloadBuildsTheImagesLinkUnitsAnewFromTheNewFile) {
    TestEvalClient unitClient;
    images.evalOps = &unitClient;
    const fakew32::FakeDllLoad load = loadDll(copyDll(FAKE_W32_PLAIN_DLL_A, "plaina.dll", "rsm"));
    PEFile* pe = proc->peFileMap(load.image.base);
    ASSERT_NE(pe, nullptr);
    IEvaluator* host = proc->findEvaluator(DbkEval_OSTREL);
    ASSERT_NE(host, nullptr);
    const std::vector<ILinkUnit*> before = unitsIn(*proc, pe, host);
    ASSERT_EQ(before.size(), 1u);
    const DbkLinkUnitId_t oldId = before[0]->_linkUnitId;
    EXPECT_FALSE(before[0]->_hasDbgInfo);

    // The module rebuilt elsewhere, with a line table beside it: its symbols have debug information.
    std::filesystem::create_directory(dir.path / "rebuilt");
    const std::string rebuilt = (dir.path / "rebuilt" / "plaina.dll").string();
    std::filesystem::copy_file(FAKE_W32_PLAIN_DLL_A, rebuilt);
    std::ofstream(dir.path / "rebuilt" / "plaina.lines") << "1000 1010 7 plaina.pas\n";
    unitClient.deltas.clear();
    fakeCalls();
    fakeScript().nSymTabCalls = 0;

    struct Row {
        const char* what;
        DbkLinkUnitId_t id;
        std::string path;
        bool reloaded;
    } rows[] = {
        {"an id no evaluator has", 0x8000FFFFu, rebuilt, false},
        {"a file that does not exist", oldId, (dir.path / "absent" / "plaina.dll").string(), false},
        {"the unit's id and the new file", oldId, rebuilt, true},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(proc->reloadLinkUnit(r.id, r.path.data(), nullptr), S_OK);
        if (!r.reloaded) {
            EXPECT_EQ(proc->getLinkUnit(oldId), before[0]);
            EXPECT_NE(std::string(pe->path()), r.path);
            EXPECT_TRUE(unitClient.deltas.empty());
            EXPECT_TRUE(fakeCalls().empty());
            continue;
        }
        EXPECT_EQ(std::string(pe->path()), rebuilt);
        EXPECT_EQ(proc->getLinkUnit(oldId), nullptr) << "the old unit is gone";
        const std::vector<ILinkUnit*> after = unitsIn(*proc, pe, host);
        ASSERT_EQ(after.size(), 1u);
        EXPECT_NE(after[0]->_linkUnitId, oldId);
        EXPECT_TRUE(after[0]->_hasDbgInfo) << "read from the new file";
        EXPECT_EQ(proc->getLinkUnit(after[0]->_linkUnitId), after[0]);
        ASSERT_EQ(fakeScript().nSymTabCalls, 1);
        EXPECT_EQ(fakeScript().symTabCalls[0].path, rebuilt);
        const std::vector<std::string> calls = fakeCalls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "delSymTab 0 1"), calls.end());
        EXPECT_EQ(unitClient.deltas,
                  (std::vector<std::pair<DbkLinkUnitId_t, bool>>{{oldId, false}, {after[0]->_linkUnitId, true}}));
    }
    host->callBacks = nullptr;  // the client goes with the test
}

TEST_F(W32ImageTest, ResetStartsEveryHostAfreshAndFreesTheCallPage) {
    loadDll(copyDll(FAKE_W32_PLAIN_DLL_B, "plainb.dll", "rsm"));
    auto* host = dynamic_cast<kvn::NatEval32*>(proc->findEvaluator(DbkEval_OSTREL));
    ASSERT_NE(host, nullptr);
    proc->safeCall.pageNAlloc = 96;
    fakeCalls();
    proc->resetEvaluators();
    const std::vector<std::string> calls = fakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "resetEvalInit"), calls.end());
    EXPECT_EQ(proc->safeCall.pageNAlloc, 0u);
    EXPECT_TRUE(client.boxes.empty());

    // A call the evaluator still waits for is reported.
    host->args.callAddr = 0x401000;
    proc->resetEvaluators();
    host->args.callAddr = 0;
    ASSERT_EQ(client.boxes.size(), 1u);
    EXPECT_NE(client.boxes[0].text.find("evalFCallPending"), std::string::npos) << client.boxes[0].text;
    client.boxes.clear();
    session->sessionAbort = false;
}

#endif
