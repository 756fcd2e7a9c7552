// Images registered with the native evaluator host become link units; the units' debug hook, their
// iterators, and the process's source questions answered through them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "NatEvalFixtures.h"
#include "NatLinkUnit32.h"
#include "NatSrcLines32.h"

namespace {

using UnitCalls = std::vector<std::string>;
using Notice = NatLinkUnitNotices::Notice;
constexpr uint32_t baseA = 0x10000000, baseB = 0x20000000, baseC = 0x30000000, baseD = 0x40000000;

TEST_F(NatEvalHostTest, EachImageWithSectionsBecomesALinkUnit) {
    kvn::NatEval32* e = boundHost();
    PEFile* a = mapImage(twoSectionDll(baseA), baseA, "a.dll");
    PEFile* b = mapImage(twoSectionDll(baseB), baseB, "b.dll");
    PEFile* refused = mapImage(twoSectionDll(baseC), baseC, "c.dll");
    PEFile* bare = mapImage(buildPe({}, true, nullptr, baseD), baseD, "bare.dll");
    ASSERT_EQ(a->nObjects(), 2);
    ASSERT_EQ(bare->nObjects(), 0);

    struct Step {
        PEFile* pe;
        int index, noSyms;
        UnitCalls calls;
    } steps[] = {
        {bare, 5, 0, {}},
        {a,
         4,
         0,
         {"setCallBacks", "setEvaluatorContext", "startProcess", "setCallBacks", "setEvaluatorContext", "addSymTab"}},
        {b, 7, 1, {"setCallBacks", "setEvaluatorContext", "addSymTab"}},
        {refused, -1, 0, {"setCallBacks", "setEvaluatorContext", "addSymTab"}}};
    for (const Step& s : steps) {
        fakeScript().symTabIndex = s.index;
        fakeScript().symTabFlags = s.noSyms;
        fakeScript().symTabEntry = s.pe->baseAddr() + 0x1010;
        e->handleNewExeFile(static_cast<ExeFile*>(s.pe));
        EXPECT_EQ(fakeCalls(), s.calls) << s.pe->path();
    }
    const FakeEvalScript& f = fakeScript();
    ASSERT_EQ(f.nSymTabCalls, 3);
    EXPECT_STREQ(f.symTabCalls[0].path, a->path());
    EXPECT_EQ(f.symTabCalls[0].imageBase, baseA);
    ASSERT_EQ(f.symTabCalls[0].nSections, 2u);
    EXPECT_EQ(f.symTabCalls[0].sections[0].base, reinterpret_cast<void*>(uintptr_t(baseA + 0x1000)));
    EXPECT_EQ(f.symTabCalls[0].sections[1].len, 0x200u);
    EXPECT_EQ(f.symTabCalls[0].sections[0].isText, 1);
    EXPECT_EQ(f.symTabCalls[1].imageBase, baseB);

    EXPECT_EQ(notices.notices, (std::vector<Notice>{{0x80000001u, true, true}, {0x80000002u, true, false}}));
    ASSERT_EQ(e->nLinkUnits, 2);
    EXPECT_EQ(e->findEvalLinkUnit(4)->_linkUnitId, 0x80000001u);
    EXPECT_EQ(e->findEvalLinkUnit(7)->_entryPt, baseB + 0x1010);
    EXPECT_EQ(a->dbgInfoTy(), DbkEval_OSTREL) << "a unit with debug information claims its image";
    EXPECT_EQ(b->dbgInfoTy(), DbkEval_ASM);
    EXPECT_TRUE(refused->hookKnown);
    EXPECT_TRUE(refused->linkUnits.isEmpty());

    // The process ends: units are let go, each symbol table removed.
    e->handleProcGone(false);
    EXPECT_EQ(fakeCalls(), (UnitCalls{"setCallBacks", "setEvaluatorContext", "resetEvalInit", "setCallBacks",
                                      "setEvaluatorContext", "delSymTab 4 1", "setCallBacks", "setEvaluatorContext",
                                      "delSymTab 7 1", "setCallBacks", "setEvaluatorContext", "terminateProcess"}));
    EXPECT_EQ(e->nLinkUnits, 0);
    ASSERT_EQ(notices.notices.size(), 4u);
    EXPECT_EQ(notices.notices[2], (Notice{0x80000001u, false, true}));
    e->handleProcGone(true);
    EXPECT_TRUE(fakeCalls().empty()) << "an aborted process is left alone";
    e->DbkRelease();
}

TEST_F(NatEvalHostTest, TheDebugHookIsTheImagesOwnAnswer) {
    auto stamped = buildPe({{".text", 0x1000, 0x400, 0x400, 0x60000020}, {".edata", 0x2000, 0x400, 0x400, 0x40000040}},
                           true, nullptr, baseA);
    writeExports(stamped, 1, "hooked.dll", {{"___CPPdebugHook", 0x1100, ""}, {"alpha", 0x1010, ""}});
    auto unstamped = stamped;
    stamped[0x1E] = 0xFB;
    stamped[0x1F] = 0x40;
    put16(stamped, 0x20, 0x6A72);
    kvn::NatEval32* e = boundHost();
    e->handleNewExeFile(static_cast<ExeFile*>(mapImage(stamped, baseA, "hooked.dll")));
    fakeScript().symTabIndex = 1;
    e->handleNewExeFile(static_cast<ExeFile*>(mapImage(unstamped, baseB, "plain.dll")));
    fakeScript().logStackAndStatics = true;
    fakeCalls();
    struct Case {
        dbeval32::STabIndx index;
        const char* name;
        uint32_t addr;
        bool asksEvaluator;
    } cases[] = {
        {0, "___CPPdebugHook", baseA + 0x1100, false}, {1, "___CPPdebugHook", 0, false}, {0, "alpha", 0, true}};
    for (const Case& c : cases) {
        DbkProcAddr_t addr;
        std::memset(&addr, 0x5A, sizeof addr);
        ASSERT_EQ(e->findEvalLinkUnit(c.index)->findEntryPointAddr(const_cast<char*>(c.name), &addr), S_OK);
        EXPECT_EQ(addr.form, uint32_t(DAF_32));
        EXPECT_EQ(addr.u.a32.off, c.addr) << c.name << " of " << c.index;
        UnitCalls calls = fakeCalls();
        bool asked =
            std::find(calls.begin(), calls.end(), std::string("findStaticSymAddress ") + c.name) != calls.end();
        EXPECT_EQ(asked, c.asksEvaluator) << c.name << " of " << c.index;
    }
    // The evaluator's export questions are the image's.
    auto& ops = static_cast<dbeval32::DbEval32ClntOps&>(*e);
    EXPECT_EQ(ops.getNamedExports(0), 2u);
    const char* name = nullptr;
    EXPECT_EQ(ops.getNamedExportItem(0, 1, &name), baseA + 0x1010);
    EXPECT_STREQ(name, "alpha");
    EXPECT_EQ(ops.getExportAddress(0, "alpha", nullptr), baseA + 0x1010);
    EXPECT_STREQ(ops.getExportName(0, baseA + 0x1010), "alpha");
    EXPECT_EQ(ops.getExportName(0, baseA + 0x1011), nullptr);
    EXPECT_EQ(ops.getNamedExports(9), 0u) << "no such symbol table";
    EXPECT_EQ(ops.setCurrentThread(3), 0);
    STabIndx foundIn = 5;
    EXPECT_EQ(ops.lookupSymbolAddress(0, "alpha", &foundIn), 0u);
    EXPECT_TRUE(client.boxes.empty());
    e->DbkRelease();
}

TEST_F(NatEvalHostTest, SourceLinesArriveInSignedOrder) {
    kvn::NatEval32* e = boundHost();
    e->handleNewExeFile(static_cast<ExeFile*>(mapImage(twoSectionDll(baseA), baseA, "a.dll")));
    proc->evaluators.append(e);  // the process's reference
    FakeEvalScript& f = fakeScript();
    const unsigned lines[] = {5, 3, 9, 0xFFFFFFFFu};
    std::memcpy(f.srcLines, lines, sizeof lines);
    f.nSrcLines = 4;
    IDbkSrcLines* it = nullptr;
    ASSERT_EQ(proc->getSrcLines(CodePos{1, 0, 0x80000001u}, &it), S_OK);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(static_cast<kvn::NatSrcLines32*>(it)->capacity(), 128);
    uint32_t buf[8] = {};
    int32_t got = -1;
    ASSERT_EQ(it->next(nullptr, 0, &got), S_OK);
    EXPECT_EQ(got, 0) << "nothing asked for, no buffer needed";
    ASSERT_EQ(it->next(buf, 2, &got), S_OK);
    ASSERT_EQ(got, 2);
    EXPECT_EQ(buf[0], 0xFFFFFFFFu) << "a negative line first";
    EXPECT_EQ(buf[1], 3u);
    ASSERT_EQ(it->skip(1), S_OK);
    ASSERT_EQ(it->next(buf, 8, &got), S_OK);
    ASSERT_EQ(got, 1);
    EXPECT_EQ(buf[0], 9u);
    ASSERT_EQ(it->skip(10), S_OK);
    ASSERT_EQ(it->next(buf, 8, &got), S_OK);
    EXPECT_EQ(got, 0);
    it->Release();

    IDbkSrcLines* none = reinterpret_cast<IDbkSrcLines*>(1);
    ASSERT_EQ(proc->getSrcLines(CodePos{1, 0, 0x80000055u}, &none), S_OK);
    EXPECT_EQ(none, nullptr) << "a position no evaluator owns";
}

TEST_F(NatEvalHostTest, TheLineBufferDoublesFrom128) {
    kvn::NatEval32* e = boundHost();
    kvn::NatSrcLines32 lines(*e, CodePos{1, 0, 0});
    EXPECT_EQ(lines.capacity(), 0) << "no line, no buffer";
    struct Step {
        int upTo, capacity;
    } steps[] = {{1, 128}, {128, 128}, {129, 256}, {300, 512}};
    int n = 0;
    for (const Step& s : steps) {
        while (n < s.upTo) lines.append(uint32_t(1000 - n++));
        EXPECT_EQ(lines.capacity(), s.capacity) << s.upTo;
        EXPECT_EQ(lines.used(), s.upTo);
    }
    e->DbkRelease();
}

TEST_F(NatEvalHostTest, FunctionEntriesAndUnitsAreAskedOnce) {
    kvn::NatEval32* e = boundHost();
    e->handleNewExeFile(static_cast<ExeFile*>(mapImage(twoSectionDll(baseA), baseA, "a.dll")));
    FakeEvalScript& f = fakeScript();
    const char* names[] = {"f0", "f1", "f2"};
    for (int i = 0; i < 3; ++i) {
        f.funcNames[i] = names[i];
        f.funcAddrs[i] = baseA + 0x1000 + uint32_t(i) * 0x10;
        f.unitNames[i] = names[i];
    }
    f.nFuncs = 3;
    f.nUnits = 3;
    ILinkUnit* lu = e->findEvalLinkUnit(0);
    IDbkFuncEntries* funcs = nullptr;
    IDbkCompUnits* units = nullptr;
    ASSERT_EQ(lu->getFuncEntries(&funcs), S_OK);
    ASSERT_EQ(lu->getCompUnits(&units), S_OK);
    fakeCalls();
    DbkFuncEntry fe[4];
    DbkCompUnit cu[4];
    int32_t got = -1;
    ASSERT_EQ(funcs->skip(1), S_OK);
    ASSERT_EQ(funcs->next(fe, 4, &got), S_OK);
    ASSERT_EQ(got, 2);
    EXPECT_STREQ(fe[0].name, "f1");
    EXPECT_EQ(fe[0].addr.u.a32.off, baseA + 0x1010);
    ASSERT_EQ(funcs->next(fe, 4, &got), S_OK);
    EXPECT_EQ(got, 0);
    ASSERT_EQ(units->skip(5), S_OK);
    ASSERT_EQ(units->next(cu, 4, &got), S_OK);
    EXPECT_EQ(got, 0) << "skip clamps to the count";
    UnitCalls calls = fakeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "getFuncEntryPoints"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "getCompUnitNames 1"), 1);
    funcs->Release();
    units->Release();

    // A unit let go before its entries are asked has none, and the evaluator is not asked.
    ASSERT_EQ(lu->getFuncEntries(&funcs), S_OK);
    e->handleProcGone(false);
    fakeCalls();
    ASSERT_EQ(funcs->next(fe, 4, &got), S_OK);
    EXPECT_EQ(got, 0);
    EXPECT_TRUE(fakeCalls().empty());
    funcs->Release();
    e->DbkRelease();
}

TEST_F(NatEvalHostTest, TheProcessAsksThePositionsEvaluator) {
    kvn::NatEval32* e = boundHost();
    e->handleNewExeFile(static_cast<ExeFile*>(mapImage(twoSectionDll(baseA), baseA, "a.dll")));
    proc->evaluators.append(e);
    FakeEvalScript& f = fakeScript();
    for (int i = 0; i < 5; ++i) f.lineAddrs[i] = baseA + 0x1000 + unsigned(i) * 4;
    f.nLineAddrs = 5;
    DbkProcAddr_t room[3];
    std::memset(room, 0x5A, sizeof room);
    int32_t n = -1;
    ASSERT_EQ(proc->findLineCodes(CodePos{1, 12, 0x80000001u}, room, 2, &n), S_OK);
    EXPECT_EQ(n, 5) << "what the evaluator found";
    EXPECT_EQ(room[1].form, uint32_t(DAF_32));
    EXPECT_EQ(room[1].u.a32.off, baseA + 0x1004);
    EXPECT_EQ(room[2].form, 0x5A5A5A5Au) << "nothing past the room";
    EXPECT_TRUE(client.boxes.empty());
}

// Names every address with its set text.
class NatNamingStandIn : public TestEvaluator {
public:
    using TestEvaluator::TestEvaluator;
    int32_t getNearestSymName(const DbkProcAddr_t&, char* buf, int32_t size) override {
        std::snprintf(buf, size_t(size), "asm_sym");
        return 7;
    }
};

TEST_F(NatEvalHostTest, AnAddressGoesToTheEvaluatorOfItsImage) {
    kvn::NatEval32* e = boundHost();
    // The stand-in's line table for the image: two runs of code of main.c.
    natWriteFile(dir, "a.lines", "1000 1010 12 main.c\n1010 1020 14 main.c\n");
    e->handleNewExeFile(static_cast<ExeFile*>(mapImage(twoSectionDll(baseA), baseA, "a.dll")));
    proc->evaluators.append(e);
    proc->ownedFrom = baseA;
    proc->ownedTo = baseA + 0x3000;
    auto* asmEval = new NatNamingStandIn(proc, DbkEval_ASM);
    proc->asmStandIn = asmEval;

    DbkProcAddr_t addr, lineStart;
    std::memset(&addr, 0, sizeof addr);
    addr.form = DAF_32;
    addr.u.a32.off = baseA + 0x1014;
    int32_t size = -1;
    CodePos pos{9, 9, 9};
    ASSERT_EQ(proc->findSourceLine(&addr, &lineStart, &size, &pos), S_OK);
    EXPECT_EQ(pos.file_index, 1u);
    EXPECT_EQ(pos.line_no, 14u);
    EXPECT_EQ(pos.symtab_no, 0x80000001u) << "in the kernel's link-unit numbering";
    EXPECT_EQ(lineStart.form, uint32_t(DAF_32));
    EXPECT_EQ(lineStart.u.a32.off, baseA + 0x1010);
    EXPECT_EQ(size, 0x10);

    struct Case {
        const char* fromEvaluator;
        const char* answer;
    } cases[] = {{"0x2A", "asm_sym"}, {"main", "main"}};
    for (const Case& c : cases) {
        fakeScript().nearestName = c.fromEvaluator;
        char buf[32] = "";
        int32_t len = -1;
        ASSERT_EQ(proc->getNearestSymName(&addr, buf, sizeof buf, &len), S_OK);
        EXPECT_STREQ(buf, c.answer) << c.fromEvaluator;
    }
    EXPECT_TRUE(client.boxes.empty());
    asmEval->Release();
}

}  // namespace
