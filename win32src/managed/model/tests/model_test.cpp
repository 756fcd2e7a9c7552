// The managed program model: link units and their code-position mapping, application domains,
// source files and lines, namespaces and classes by name, line information and the entry
// breakpoint, the registry of server breakpoints, and module removal.
#include <gtest/gtest.h>

#include <memory>

#include "AssertCapture.h"
#include "ManagedModelFixtures.h"
#include "PCntrlCodes.h"
#include "WMCClass.h"
#include "WMCClassSetup.h"
#include "WMCExecBkPt.h"
#include "WMCMemberLookup.h"
#include "WMCNamespace.h"
#include "WMCScopeLookup.h"
#include "WMCSrcLines.h"

namespace {

constexpr HRESULT invalidRequest = HRESULT(0xE0000009u);
constexpr uint32_t refused = 0xE0000009u;

DbkProcAddr_t ilAddr(uint32_t mod, uint32_t tok, uint32_t off) {
    DbkProcAddr_t a{};
    a.form = DAF_WMCIL;
    a.u.wmcil = {mod, tok, off};
    return a;
}

WMCMethodRec methodRec(uint32_t tok, uint32_t nameIdx, int32_t srcIdx, std::vector<uint32_t> points) {
    WMCMethodRec r;
    r.w[0] = tok;
    r.w[1] = nameIdx;
    r.w[2] = uint32_t(srcIdx);
    r.entries = std::move(points);
    return r;
}

// Module ids become link-unit ids in load order; positions of an Ostrel module belong to the
// Ostrel evaluator, all others to the C#-syntax one; modules loaded before the client answered
// the evaluator are announced once each, in order.
TEST_F(ManagedModelTest, ModulesBecomeLinkUnitsMappedByLanguageAndAreAnnouncedLate) {
    WMCModule* m1 = addModule(1, moduleReply(false, 2));
    WMCModule* m2 = addModule(2, moduleReply(false, 1));
    WMCModule* m3 = addModule(3, moduleReply(false, 0));
    EXPECT_EQ(m1->_linkUnitId, 0x80000001u);
    EXPECT_EQ(m3->_linkUnitId, 0x80000003u);
    EXPECT_EQ(m1->evalTy, DbkEval_CSHARP_MSIL);
    EXPECT_EQ(m2->evalTy, DbkEval_OSTREL_MSIL);
    EXPECT_EQ(m3->evalTy, DbkEval_MSIL);
    IEvaluator* e = nullptr;
    STabIndx stab = 0;
    ASSERT_TRUE(p->codePosMap.lookupLinkUnitId(0x80000002u, &e, &stab));
    EXPECT_EQ(e, ostrel);
    EXPECT_EQ(stab, STabIndx(2));
    ASSERT_TRUE(p->codePosMap.lookupLinkUnitId(0x80000001u, &e, &stab));
    EXPECT_EQ(e, cs);
    ASSERT_TRUE(p->codePosMap.lookupLinkUnitId(0x80000003u, &e, &stab));
    EXPECT_EQ(e, cs);
    EXPECT_EQ(cs->findModule(2), m2);
    EXPECT_EQ(ostrel->findModule(3), m3);  // shared lookups go through the primary evaluator
    EXPECT_EQ(cs->findModule(4), nullptr);
    EXPECT_EQ(cs->findModuleByName("Calc.exe", 1), m1);
    EXPECT_EQ(cs->findModuleByName("calc.exe", 1), nullptr);
    EXPECT_EQ(cs->findModuleByName("Calc.exe", 2), nullptr);

    TestEvalClient client;
    cs->callBacks = &client;
    cs->issueDelayedLinkUnitNtfy();
    std::vector<std::pair<DbkLinkUnitId_t, bool>> expected = {
        {0x80000001u, true}, {0x80000002u, true}, {0x80000003u, true}};
    EXPECT_EQ(client.deltas, expected);
    cs->callBacks = nullptr;
}

TEST_F(ManagedModelTest, CurrentApplicationDomainFollowsKnownIdsOnly) {
    WMCAppDomReply second;
    second.id = 2;
    second.name = "Second";
    WMCAppDom* d2 = cs->addAppDom(second);
    cs->setCurrAppDom(2);
    EXPECT_EQ(cs->currAppDom, d2);
    cs->setCurrAppDom(0);
    EXPECT_EQ(cs->currAppDom, d2);
    cs->setCurrAppDom(9);
    EXPECT_EQ(cs->currAppDom, nullptr);
    EXPECT_EQ(appDom->rootNs->nameIndex, 1u);
    EXPECT_STREQ(appDom->rootNs->name(), "");
    ASSERT_EQ(appDom->subScopes.size(), 1u);
    EXPECT_EQ(appDom->subScopes[0], appDom->rootNs);

    // Removing a domain removes its modules first, each through the process.
    addModule(1, moduleReply(false, 2));
    cs->addModule(image("Other.dll", false), 2, moduleReply(false, 2), 2, false, 0);
    cs->delAppDom(2);
    EXPECT_EQ(p->removed, std::vector<uint32_t>{2});
    EXPECT_EQ(cs->findAppDom(2), nullptr);
    EXPECT_EQ(cs->findModule(2), nullptr);
    EXPECT_NE(cs->findModule(1), nullptr);
    std::vector<std::string> log = {"+Calc.exe", "+Second", "-Second"};
    EXPECT_EQ(p->appDomLog, log);

    // A name change is fetched from the server; without an answer the old name stays.
    p->client.scriptPlain(PCS_APP_DOM_INFO, refused);
    appDom->refreshName();
    EXPECT_STREQ(appDom->name(), "Calc.exe");
    WMCAppDomReply renamed;
    renamed.id = 1;
    renamed.name = "Calculator";
    p->client.script(renamed);
    appDom->refreshName();
    EXPECT_STREQ(appDom->name(), "Calculator");
    std::vector<uint32_t> asked = {PCS_APP_DOM_INFO, p->kernelProcId(), 1};
    EXPECT_EQ(p->client.commands.back(), asked);
}

TEST_F(ManagedModelTest, SourceFilesCountFromOneAndAreFoundIgnoringCase) {
    WMCModule* m = addModule(1, moduleReply(true, 2, {"a.cs", "B.cs"}));
    int32_t n = -1;
    EXPECT_EQ(m->getFileCnt(&n), S_OK);
    EXPECT_EQ(n, 2);
    LPSTR name = const_cast<LPSTR>("x");
    EXPECT_EQ(m->getFileName(0, &name), S_OK);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(m->getFileName(2, &name), S_OK);
    EXPECT_STREQ(name, "B.cs");
    EXPECT_EQ(m->getFileName(3, &name), S_OK);
    EXPECT_EQ(name, nullptr);
    int32_t index = -1;
    EXPECT_EQ(m->getFileIndex(const_cast<LPSTR>("b.CS"), &index), S_OK);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(m->getFileIndex(const_cast<LPSTR>("c.cs"), &index), invalidRequest);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(m->setFileName(3, const_cast<LPSTR>("d.cs")), invalidRequest);
    EXPECT_EQ(m->setFileName(1, const_cast<LPSTR>("A2.cs")), S_OK);
    EXPECT_EQ(m->getFileName(1, &name), S_OK);
    EXPECT_STREQ(name, "A2.cs");

    WMCModule* noSyms = addModule(2, moduleReply(false, 2, {"a.cs"}));
    EXPECT_EQ(noSyms->getFileCnt(&n), S_OK);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(noSyms->getFileName(1, &name), S_OK);
    EXPECT_EQ(name, nullptr);

    DbkProcAddr_t entry = ilAddr(9, 9, 9);
    EXPECT_EQ(noSyms->entryPoint(&entry), S_OK);
    EXPECT_EQ(entry.form, uint32_t(DAF_WMCIL));
    EXPECT_EQ(entry.u.wmcil.modId, 0u);
    EXPECT_EQ(entry.u.wmcil.funcTok, 0u);
    EXPECT_EQ(entry.u.wmcil.off, 0x80000000u);
}

// A module is one compilation unit over all its real source files, named for its image; a module
// with only the placeholder slot, or one already removed, has none. The cursor never passes
// the end, and a read of nothing needs no buffer.
TEST_F(ManagedModelTest, ModuleIsOneCompilationUnitOverItsSourceFiles) {
    struct Case {
        const char* what;
        std::vector<const char*> files;
        bool orphan;
        int32_t units;
    };
    const Case cases[] = {
        {"three files", {"a.cs", "b.cs", "c.cs"}, false, 1},
        {"one file", {"a.cs"}, false, 1},
        {"no files", {}, false, 0},
        {"removed, still held by the client", {"a.cs", "b.cs"}, true, 0},
    };
    uint32_t modId = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WMCModule* m = addModule(++modId, moduleReply(true, 2, c.files));
        if (c.orphan) {
            m->AddRef();  // the client's reference outlives the module's removal
            cs->delLinkUnit(m);
        }
        IDbkCompUnits* units = nullptr;
        ASSERT_EQ(m->getCompUnits(&units), S_OK);
        ASSERT_NE(units, nullptr);
        DbkCompUnit buf[2] = {};
        buf[1].compUnitIndex = 77;
        int32_t got = -1;
        EXPECT_EQ(units->next(nullptr, 0, &got), S_OK);
        EXPECT_EQ(got, 0);
        EXPECT_EQ(units->next(buf, 2, &got), S_OK);
        ASSERT_EQ(got, c.units);
        if (c.units == 1) {
            EXPECT_STREQ(buf[0].compUnitName, m->imageModuleName());
            EXPECT_NE(buf[0].compUnitName, m->imageModuleName());  // the iterator's own copy
            EXPECT_EQ(buf[0].compUnitIndex, 1);
            EXPECT_EQ(buf[0].indexOfFirstSourceFile, 1);
            EXPECT_EQ(buf[0].indexOfLastSourceFile, int32_t(c.files.size()));
            EXPECT_EQ(buf[1].compUnitIndex, 77);  // nothing written past the delivered entries
        }
        EXPECT_EQ(units->next(buf, 2, &got), S_OK);
        EXPECT_EQ(got, 0);
        units->Release();
        if (c.orphan) m->Release();
    }

    // Skipping past the end stops at the end: nothing is left to read, and a skip of 0 before any
    // read leaves the one entry in place.
    WMCModule* m = addModule(++modId, moduleReply(true, 2, {"a.cs", "b.cs"}));
    IDbkCompUnits* units = nullptr;
    ASSERT_EQ(m->getCompUnits(&units), S_OK);
    DbkCompUnit buf[1] = {};
    int32_t got = -1;
    EXPECT_EQ(units->skip(0), S_OK);
    EXPECT_EQ(units->skip(5), S_OK);
    EXPECT_EQ(units->next(buf, 1, &got), S_OK);
    EXPECT_EQ(got, 0);
    units->Release();
    ASSERT_EQ(m->getCompUnits(&units), S_OK);
    EXPECT_EQ(units->skip(0), S_OK);
    EXPECT_EQ(units->next(buf, 1, &got), S_OK);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(buf[0].indexOfLastSourceFile, 2);
    units->Release();
}

// Hidden lines are dropped; the lines of a file come function by function from the cursor on,
// and the cursor moves by the number of lines delivered.
TEST_F(ManagedModelTest, LineInformationDropsHiddenLinesAndLinesIterateFromTheCursor) {
    WMCModule* m = addModule(1, moduleReply(true, 2, {"a.cs"}));
    WMCClass* c = appDom->rootNs->addClass("Prog", 0x02000002, m, appDom->intern("Prog"));
    WMCFunction* f = addMethod(c, methodRec(0x06000001, 1, 0, {10, 1, 0, 0xFEEFEE, 0, 3, 12, 1, 5}), "Main");
    ASSERT_NE(f->symInfo, nullptr);
    EXPECT_EQ(f->symInfo->lineCount, 2);
    EXPECT_EQ(f->symInfo->maxLineNum, 12);
    EXPECT_EQ(f->symInfo->minLineNum, 10);
    EXPECT_EQ(f->symInfo->maxILOffset, 5);
    EXPECT_EQ(m->sourceFile(1)->maxLineNum, 12);
    EXPECT_EQ(p->firstFunc, f);

    // Symbols that give line 0 (generated code), or a point cut short: no line, no assertion,
    // and the function sorts after those with lines.
    {
        AssertCapture capture;
        WMCFunction* generated = addMethod(c, methodRec(0x06000003, 3, 0, {0, 1, 0, 7, 1, 2}), "Generated");
        ASSERT_NE(generated->symInfo, nullptr);
        EXPECT_EQ(generated->symInfo->lineCount, 1);
        EXPECT_EQ(generated->symInfo->minLineNum, 7);
        WMCFunction* cut = addMethod(c, methodRec(0x06000004, 4, 0, {0, 1}), "Cut");
        ASSERT_NE(cut->symInfo, nullptr);
        EXPECT_EQ(cut->symInfo->lineCount, 0);
        WMCFuncSymInfo* a = cut->symInfo;
        WMCFuncSymInfo* b = generated->symInfo;
        EXPECT_GT(compareMinLine(&a, &b), 0);
        EXPECT_TRUE(capture.conditions().empty()) << (capture.conditions().empty() ? "" : capture.conditions().front());
    }

    WMCFunction* g = addMethod(c, methodRec(0x06000002, 2, 0, {5, 1, 0, 10, 1, 2, 12, 1, 4}), "Run");
    WMCSourceFile* file = m->sourceFile(1);
    file->funcs = {g->symInfo};
    auto* lines = new WMCSrcLines(file, 10);
    uint32_t buf[4] = {};
    int32_t n = -1;
    EXPECT_EQ(lines->next(buf, 4, &n), S_OK);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(buf[0], 10u);
    EXPECT_EQ(buf[1], 12u);
    EXPECT_EQ(lines->cursor, 12u);
    EXPECT_EQ(lines->next(buf, 4, &n), S_OK);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(buf[0], 12u);
    lines->DbkRelease();
}

// The process's entry method in a program gets the initial breakpoint at IL offset 0; the same
// token in a library gets none.
TEST_F(ManagedModelTest, EntryMethodOfAProgramGetsTheInitialBreakpoint) {
    p->entryTok = 0x06000001;
    struct Case {
        const char* what;
        bool program;
        size_t expectedBkPts;
    } cases[] = {{"library", false, 0}, {"program", true, 1}};
    uint32_t modId = 0;
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        p->initBkPts.clear();
        WMCModule* m = addModule(++modId, moduleReply(false, 2), tc.program);
        WMCClass* c = appDom->rootNs->addClass("Prog", 0x02000002, m, appDom->intern("Prog"));
        WMCFuncReply info;
        info.ilSize = 4;
        info.il = PcBlock{4, const_cast<char*>("\x00\x2A\x00\x2A")};
        if (tc.program) p->client.script(info);
        addMethod(c, methodRec(0x06000001, 1, 0, {}), "Main");
        ASSERT_EQ(p->initBkPts.size(), tc.expectedBkPts);
        DbkProcAddr_t entry{};
        m->entryPoint(&entry);
        if (tc.program) {
            const DbkProcAddr_t& a = p->initBkPts[0];
            EXPECT_EQ(a.form, uint32_t(DAF_WMCIL));
            EXPECT_EQ(a.u.wmcil.modId, modId);
            EXPECT_EQ(a.u.wmcil.funcTok, 0x06000001u);
            EXPECT_EQ(a.u.wmcil.off, 0x80000000u);
            EXPECT_EQ(entry.u.wmcil.funcTok, 0x06000001u);
            EXPECT_EQ(p->client.commands.back()[0], uint32_t(PCS_FUNC_INFO));
        } else {
            EXPECT_EQ(entry.u.wmcil.funcTok, 0u);
        }
    }
}

TEST_F(ManagedModelTest, NamespacesAndClassesByDottedName) {
    WMCModule* m = addModule(1, moduleReply(false, 2));
    WMCNamespace* x = findNameSpace(appDom, "X", true);
    size_t before = appDom->namespaces.size();
    WMCNamespace* z = findNameSpace(appDom, "X.Y.Z", true);
    EXPECT_EQ(appDom->namespaces.size(), before + 2);
    EXPECT_STREQ(z->name(), "Z");
    ASSERT_NE(z->parent, nullptr);
    EXPECT_STREQ(z->parent->name(), "Y");
    EXPECT_EQ(z->parent->parent, x);
    EXPECT_EQ(findNameSpace(appDom, "X.Y.Z", false), z);
    EXPECT_EQ(findNameSpace(appDom, "X.Q", false), x);  // the deepest matched

    WMCNamespace* sys = findNameSpace(appDom, "System", true);
    WMCClass* object = sys->addClass("Object", 0x02000001, m, appDom->intern("Object"));
    WMCNamespace* nm = findNameSpace(appDom, "N.M", true);
    WMCClass* outer = nm->addClass("Outer", 0x02000003, m, appDom->intern("Outer"));
    auto* inner = new WMCClass("Inner", 0x02000004, m, nm, outer, appDom->intern("Inner"));
    outer->subScopes.push_back(inner);
    m->addNestedClass(inner);
    m->addClass(inner, 0x02000004);

    EXPECT_EQ(findClass(appDom, "System.Object"), object);
    EXPECT_EQ(findClass(appDom, "System"), nullptr);
    EXPECT_EQ(findClass(appDom, "system.Object"), nullptr);  // letter case matters
    EXPECT_EQ(findClass(appDom, "N.M.Outer.Inner"), inner);
    EXPECT_EQ(findClass(appDom, "N.M.Inner"), nullptr);
    EXPECT_EQ(resolveClassToken(m, 0x02000004), inner);
    EXPECT_EQ(resolveClassToken(m, 0x1B000001), nullptr);

    // The qualified name needs the class details; a refused request leaves none and asks again.
    p->client.scriptPlain(PCS_CLASS_INFO, refused);
    EXPECT_EQ(inner->qualName(), nullptr);
    WMCClassReply info;
    p->client.script(info);
    EXPECT_STREQ(inner->qualName(), "N.M.Outer.Inner");
    size_t sent = p->client.commands.size();
    EXPECT_STREQ(inner->qualName(), "N.M.Outer.Inner");
    EXPECT_EQ(p->client.commands.size(), sent);
    std::vector<uint32_t> expected = {PCS_CLASS_INFO, p->kernelProcId(), 1, 0x02000004};
    EXPECT_EQ(p->client.commands.back(), expected);

    // A TypeRef goes to the server and is looked up by its name in the current domain.
    WMCResolveReply resolved;
    resolved.modName = "System.Object";
    p->client.script(resolved);
    EXPECT_EQ(resolveClassToken(m, 0x01000005), object);
    // CLASS with a TypeDefOrRef coded TypeDef row 4, behind GENERICINST.
    const uint8_t sig[] = {0x15, 0x12, (4 << 2) | 0};
    EXPECT_EQ(classFromSig(cs, sig, sig + sizeof sig, m), inner);
    const uint8_t objSig[] = {0x1C};
    EXPECT_EQ(classFromSig(cs, objSig, objSig + 1, m), object);
}

// Records of a reply that point outside it are skipped, not followed.
TEST_F(ManagedModelTest, MethodRecordsOutsideTheReplyAreSkipped) {
    WMCModuleReply r = moduleReply(true, 2, {"a.cs"});
    r.third = {"Main"};
    r.methods.push_back(methodRec(0x06000001, 1, 0, {10, 1, 0}));
    r.methods.push_back(methodRec(0x06000002, 7, 0, {11, 1, 0}));  // name index outside
    r.methods.push_back(methodRec(0x06000003, 1, 5, {12, 1, 0}));  // source file outside
    WMCModule* m = addModule(1, r);
    struct Case {
        uint32_t first, count;
        size_t expectedMethods;
    } cases[] = {{0, 3, 2}, {2, 5, 0}, {0xFFFFFFFF, 1, 0}};
    for (const Case& tc : cases) {
        WMCClassRec d;
        d.token = 0x02000002;
        d.w[2] = tc.first;
        d.w[3] = tc.count;
        WMCClass* c = appDom->rootNs->addClass("C", d.token, m, appDom->intern("C"));
        addMethods(c, d, m, r);
        EXPECT_EQ(c->methods.size(), tc.expectedMethods) << tc.first << "+" << tc.count;
    }
    WMCFunction* f3 = m->findFunctionByToken(0x06000003);
    ASSERT_NE(f3, nullptr);
    EXPECT_EQ(f3->symInfo, nullptr);
}

TEST_F(ManagedModelTest, ServerBreakpointsAreRegisteredByIdAndAddress) {
    WMCModule* m = addModule(1, moduleReply(false, 2));
    WMCClass* c = appDom->rootNs->addClass("Prog", 0x02000002, m, appDom->intern("Prog"));
    WMCFunction* f = addMethod(c, methodRec(0x06000001, 1, 0, {}), "Main");
    const uint32_t P = p->kernelProcId();

    p->client.scriptPlain(PCS_PROC_FUNC_BKPT, refused);
    EXPECT_EQ(uint32_t(cs->addExecBkPt(m, f, true, 6).hr()), refused);
    EXPECT_TRUE(cs->execBkPts.isEmpty());

    p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0, 17);
    EXPECT_TRUE(cs->addExecBkPt(m, f, true, 6).isOk());
    std::vector<uint32_t> set = {PCS_PROC_FUNC_BKPT, P, 1, 0x06000001, 6, 1, 1, 0xFFFFFFFF};
    EXPECT_EQ(p->client.commands.back(), set);
    WMCExecBkPt* bp = cs->findExecBkPt(17);
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(bp->refCount, 1);
    EXPECT_EQ(cs->findExecBkPt(ilAddr(1, 0x06000001, 0x80000006)), bp);
    EXPECT_EQ(cs->findExecBkPt(ilAddr(1, 0x06000001, 6)), nullptr);  // a native offset
    DbkProcAddr_t notManaged = ilAddr(1, 0x06000001, 0x80000006);
    notManaged.form = DAF_32;
    EXPECT_EQ(cs->findExecBkPt(notManaged), nullptr);

    p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0);
    cs->delExecBkPt(bp);
    std::vector<uint32_t> clear = {PCS_PROC_FUNC_BKPT, P, 1, 0x06000001, 6, 0, 1, 17};
    EXPECT_EQ(p->client.commands.back(), clear);
    EXPECT_EQ(cs->findExecBkPt(17), nullptr);
    EXPECT_EQ(cs->findExecBkPt(ilAddr(1, 0x06000001, 0x80000006)), nullptr);

    // While the process terminates the record goes without a command.
    p->client.scriptPlain(PCS_PROC_FUNC_BKPT, 0, 18);
    ASSERT_TRUE(cs->addExecBkPt(m, f, false, 2).isOk());
    size_t sent = p->client.commands.size();
    p->state = DbkPState_TERMINATING;
    cs->delExecBkPt(cs->findExecBkPt(18));
    EXPECT_EQ(p->client.commands.size(), sent);
    EXPECT_TRUE(cs->execBkPts.isEmpty());
}

// After a module goes, none of its classes is reachable by name or through its namespace; the
// classes of other modules stay.
TEST_F(ManagedModelTest, RemovedModuleLeavesNoClassBehind) {
    WMCModule* gone = addModule(1, moduleReply(false, 2));
    WMCModule* kept = addModule(2, moduleReply(false, 2));
    WMCNamespace* ns = findNameSpace(appDom, "Calc", true);
    WMCClass* a = ns->addClass("A", 0x02000002, gone, appDom->intern("A"));
    ns->addClass("B", 0x02000002, kept, appDom->intern("B"));
    auto* nested = new WMCClass("Inner", 0x02000003, gone, ns, a, appDom->intern("Inner"));
    a->subScopes.push_back(nested);
    gone->addNestedClass(nested);
    WMCFunction* f = addMethod(a, methodRec(0x06000001, 1, 0, {}), "Main");
    EXPECT_EQ(p->firstFunc, f);
    ASSERT_NE(findClass(appDom, "Calc.A.Inner"), nullptr);

    p->removeModule(1, 1);
    EXPECT_EQ(findClass(appDom, "Calc.A"), nullptr);
    EXPECT_EQ(findClass(appDom, "Calc.A.Inner"), nullptr);
    ASSERT_NE(findClass(appDom, "Calc.B"), nullptr);
    EXPECT_EQ(ns->itemCount(WMCItem_CLASSES), 1);
    EXPECT_EQ(p->firstFunc, nullptr);
}

// Modules left behind when their domain goes, whether still loaded or held by the client, reach no
// freed domain, also when the evaluator goes with them still loaded.
TEST_F(ManagedModelTest, ModulesOutlivingTheirDomainReachNoFreedData) {
    auto* e = new WMCEvaluator(DbkEval_CSHARP_MSIL, nullptr, p);
    WMCAppDomReply dom;
    dom.id = 5;
    dom.name = "Five";
    WMCAppDom* d = e->addAppDom(dom);
    auto* held = new WMCModule(e, 1, moduleReply(false, 2), 1, false, nullptr, true, DbkEval_CSHARP_MSIL, d, 0);
    auto* loaded = new WMCModule(e, 2, moduleReply(false, 2), 2, false, nullptr, true, DbkEval_CSHARP_MSIL, d, 0);
    e->addLinkUnit(held);
    e->addLinkUnit(loaded);
    findNameSpace(d, "A", true)->addClass("C", 0x02000002, held, d->intern("C"));
    held->AddRef();  // the client's reference
    e->_isBusy = false;
    e->handleProcGone(false);  // the domain goes; its modules are not removed by this test process
    EXPECT_EQ(held->appDom, nullptr);
    EXPECT_EQ(loaded->appDom, nullptr);
    e->DbkRelease();
    held->DbkRelease();
}

// A method whose signature differs (in length, or in bytes) is passed over for the next one of the
// same name and then for the base class, here reached through a TypeRef by its name.
TEST_F(ManagedModelTest, MemberLookupsFollowSignaturesAndTheBaseChain) {
    WMCModule* m = addModule(1, moduleReply(false, 2));
    WMCNamespace* ns = findNameSpace(appDom, "N", true);
    WMCClass* base = ns->addClass("Base", 0x02000002, m, appDom->intern("Base"));
    WMCClass* derived = ns->addClass("Derived", 0x02000003, m, appDom->intern("Derived"));
    WMCFunction* run1 = addMethod(derived, methodRec(0x06000001, 1, 0, {}), "Run");
    WMCFunction* run2 = addMethod(derived, methodRec(0x06000002, 1, 0, {}), "Run");
    WMCFunction* baseRun = addMethod(base, methodRec(0x06000003, 1, 0, {}), "Run");
    const uint8_t want[] = {0x20, 0x01, 0x01, 0x08};

    WMCClassReply derivedInfo;
    derivedInfo.word1 = 0x01000007;  // the base through a TypeRef
    derivedInfo.className = "N.Base";
    WMCFieldRec count;
    count.token = 0x04000001;
    count.name = PcBlock{6, "count"};
    derivedInfo.fields.push_back(count);
    WMCClassReply baseInfo;  // no base
    WMCFieldRec total;
    total.token = 0x04000002;
    total.name = PcBlock{6, "total"};
    baseInfo.fields.push_back(total);
    auto funcInfo = [](const uint8_t* sig, int32_t n) {
        WMCFuncReply r;
        r.sig = PcBlock{n, sig};
        return r;
    };
    WMCFuncReply shorter = funcInfo(want, 3), otherBytes = funcInfo((const uint8_t*)"\x20\x01\x01\x0E", 4),
                 same = funcInfo(want, 4);
    WMCILDisReply noText;
    p->client.script(derivedInfo);
    p->client.script(shorter);
    p->client.script(noText);
    p->client.script(otherBytes);
    p->client.script(noText);
    p->client.script(baseInfo);
    p->client.script(same);
    p->client.script(noText);

    WMCFunction* f = nullptr;
    WMCClass* owner = nullptr;
    int32_t index = -1;
    ASSERT_TRUE(findMeth(derived, "Run", &f, &owner, &index, want, 4));
    EXPECT_EQ(f, baseRun);
    EXPECT_EQ(owner, base);
    EXPECT_EQ(index, 0);
    EXPECT_NE(run1->auxInfo, nullptr);
    EXPECT_NE(run2->auxInfo, nullptr);

    // Without a signature the name decides, in the class itself first.
    ASSERT_TRUE(findMeth(derived, "Run", &f, &owner, &index, nullptr, 0));
    EXPECT_EQ(f, run1);
    EXPECT_FALSE(findMeth(derived, "Walk", &f, &owner, &index, nullptr, 0));
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(index, 0);

    const WMCFieldRec* fld = nullptr;
    ASSERT_TRUE(findField(derived, "total", &fld, &owner, &index));
    EXPECT_EQ(owner, base);
    EXPECT_EQ(fld->token, 0x04000002u);
    ASSERT_TRUE(findFieldByTok(derived, 0x04000001, &fld, &owner, &index));
    EXPECT_EQ(owner, derived);
    EXPECT_FALSE(findField(derived, "tot", &fld, &owner, &index));
    EXPECT_EQ(fld, nullptr);
}

// The Ostrel attributes are recognised by the qualified names of the attribute classes, reached by
// TypeDef and by TypeRef; the scan runs once.
TEST_F(ManagedModelTest, AttributeScanRecognisesTheOstrelAttributes) {
    WMCModule* m = addModule(1, moduleReply(false, 1));
    WMCNamespace* ostrelNs = findNameSpace(appDom, "Tovrandel.Ostrel", true);
    ostrelNs->addClass("TShortStringAttribute", 0x02000005, m, appDom->intern("TShortStringAttribute"));
    ostrelNs->addClass("TSetElementTypeAttribute", 0x02000006, m, appDom->intern("TSetElementTypeAttribute"));
    WMCClass* c = appDom->rootNs->addClass("TName", 0x02000002, m, appDom->intern("TName"));
    m->addClass(ostrelNs->classes[0], 0x02000005);
    WMCClassReply info;
    WMCNamedWords shortStr, setElem, other;
    shortStr.w[0] = 0x02000005;
    setElem.w[0] = 0x01000009;
    other.w[0] = 0x1B000001;  // a TypeSpec names no class
    info.props = {other, shortStr, setElem};
    WMCClassReply attrInfo;
    WMCResolveReply resolved;
    resolved.modName = "Tovrandel.Ostrel.TSetElementTypeAttribute";
    p->client.script(info);
    p->client.script(attrInfo);
    p->client.script(resolved);
    p->client.script(attrInfo);
    c->scanAttributes();
    EXPECT_TRUE(c->hasShortStringAttr);
    EXPECT_TRUE(c->hasSetElemTypeAttr);
    size_t sent = p->client.commands.size();
    c->scanAttributes();
    EXPECT_EQ(p->client.commands.size(), sent);

    WMCClass* plain = appDom->rootNs->addClass("TPlain", 0x02000003, m, appDom->intern("TPlain"));
    WMCClassReply none;
    WMCNamedWords prop;
    prop.name = PcBlock{5, "Size"};
    none.methods = {prop};
    p->client.script(none);
    plain->scanAttributes();
    EXPECT_FALSE(plain->hasShortStringAttr);
    EXPECT_FALSE(plain->hasSetElemTypeAttr);
    const WMCNamedWords* found = nullptr;
    WMCClass* owner = nullptr;
    int32_t index = -1;
    EXPECT_TRUE(findProp(plain, "Size", &found, &owner, &index));
    EXPECT_EQ(owner, plain);
    EXPECT_FALSE(findProp(plain, "Siz", &found, &owner, &index));
}

// At process end the evaluator thread leaves, a busy evaluator's too (its waits are released; it is
// never abandoned). Every application domain goes, with its modules.
TEST_F(ManagedModelTest, ProcessEndEndsTheEvaluatorThreadAndRemovesTheDomains) {
    struct Case {
        bool busy;
        const char* trace;
    } cases[] = {{false, " Evaluator Thread exit"}, {true, " Evaluator Thread exit"}};
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.trace);
        auto* e = new WMCEvaluator(DbkEval_CSHARP_MSIL, nullptr, p);
        WMCAppDomReply dom;
        dom.id = 4;
        dom.name = "Four";
        e->addAppDom(dom);
        e->_isBusy = tc.busy;
        setMark();
        e->handleProcGone(false);
        EXPECT_TRUE(anyContains(linesSinceMark(), tc.trace));
        EXPECT_EQ(e->findAppDom(4), nullptr);
        e->_isBusy = false;
        e->DbkRelease();
    }
}

// The IL map of a function's details comes sorted by native start; on equal starts the prolog
// item comes first and the epilog item last.
TEST_F(ManagedModelTest, FunctionDetailsSortTheILMapByNativeStart) {
    WMCModule* m = addModule(1, moduleReply(false, 2));
    WMCClass* c = appDom->rootNs->addClass("Prog", 0x02000002, m, appDom->intern("Prog"));
    WMCFunction* f = addMethod(c, methodRec(0x06000001, 1, 0, {}), "Main");
    auto item = [](int32_t il, uint32_t start, uint32_t end) {
        WMCNamedWords w;
        w.w[0] = uint32_t(il);
        w.w[1] = start;
        w.w[2] = end;
        return w;
    };
    WMCFuncReply info;
    info.map = {item(-3, 20, 24), item(4, 8, 20), item(0, 4, 8), item(-2, 20, 20), item(6, 20, 22), item(-2, 0, 4)};
    p->client.script(info);
    f->loadAuxInfo();
    ASSERT_NE(f->auxInfo, nullptr);
    ASSERT_NE(f->auxInfo->funcInfo, nullptr);
    std::vector<std::pair<int32_t, uint32_t>> order;
    for (const WMCNamedWords& w : f->auxInfo->funcInfo->map) order.push_back({int32_t(w.w[0]), w.w[1]});
    std::vector<std::pair<int32_t, uint32_t>> expected = {{-2, 0}, {0, 4}, {4, 8}, {-2, 20}, {6, 20}, {-3, 20}};
    EXPECT_EQ(order, expected);
    std::vector<uint32_t> asked = {PCS_FUNC_INFO, p->kernelProcId(), 1, 0x06000001};
    EXPECT_EQ(p->client.commands[p->client.commands.size() - 2], asked);
    EXPECT_EQ(p->client.commands.back()[0], uint32_t(PCS_FUNC_ILDIS));
}

TEST_F(ManagedModelTest, FramesOfAFunctionAreCountedInStackOrder) {
    WMCModule* m = addModule(1, moduleReply(false, 2));
    WMCClass* c = appDom->rootNs->addClass("Prog", 0x02000002, m, appDom->intern("Prog"));
    WMCFunction* fib = addMethod(c, methodRec(0x06000001, 1, 0, {}), "Fib");
    WMCFunction* main = addMethod(c, methodRec(0x06000002, 1, 0, {}), "Main");
    p->stack = {fib, nullptr, fib, main};
    struct Case {
        WMCFunction* func;
        int32_t n;
        int32_t frame;
    } cases[] = {{fib, 1, 0}, {fib, 2, 2}, {fib, 3, -1}, {main, 1, 3}, {main, 0, -1}};
    for (const Case& tc : cases) {
        EXPECT_EQ(cs->frameOfFunction(nullptr, tc.func, tc.n), tc.frame) << tc.func->name << " " << tc.n;
        if (tc.frame >= 0) {
            EXPECT_TRUE(cs->isFrameOfFunction(tc.frame, nullptr, tc.func, tc.n));
        }
    }
    EXPECT_FALSE(cs->isFrameOfFunction(0, nullptr, fib, 2));
    EXPECT_FALSE(cs->isFrameOfFunction(-1, nullptr, fib, 3));
}

// A module's removal takes its image, with every link unit on it, and the client is told.
TEST_F(ManagedModelTest, ModuleRemovalDeletesItsImage) {
    WMCModule* m = addModule(1, moduleReply(false, 2));
    addModule(2, moduleReply(false, 2));
    TestEvalClient client;
    cs->callBacks = &client;
    cs->delModule(m, 0x123);
    cs->callBacks = nullptr;
    ASSERT_EQ(p->imagesDeleted.size(), 1u);
    EXPECT_EQ(p->imagesDeleted[0].second, 0x123u);
    EXPECT_EQ(cs->findModule(1), nullptr);
    EXPECT_NE(cs->findModule(2), nullptr);
    std::vector<std::pair<DbkLinkUnitId_t, bool>> expected = {{0x80000001u, false}};
    EXPECT_EQ(client.deltas, expected);
}

}  // namespace
