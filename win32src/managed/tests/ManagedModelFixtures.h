// A managed test process (the services the program model needs, recorded), an image record and a
// fixture that holds a session, the process, its two evaluators and a scripted client.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestExe.h"
#include "Fixtures.h"
#include "RecordingPCntrl.h"
#include "WMCAppDom.h"
#include "WMCCodeAccess.h"
#include "WMCEvaluator.h"
#include "WMCEvaluatorCS.h"
#include "WMCModule.h"
#include "WMCProcDecision.h"
#include "WMCProcServices.h"

// An image record that is a program file or a library.
class ManagedTestImage : public TestExe {
public:
    ManagedTestImage(const char* path, bool program) : TestExe(path, 0x400000), isProgram(program) {}
    bool isProgram;
};

// An Ostrel evaluator that records what it is told of modules: "add <image path> <symbol
// directories>" or "del <module id>".
class RecordingOstrelEvaluator : public WMCEvaluator {
public:
    using WMCEvaluator::WMCEvaluator;
    void moduleDelta(ExeFile* image, const WMCModuleReply*, WMCModule* mod, bool isAdd, const char* symDirs) override {
        if (isAdd)
            moduleDeltas.push_back(std::string("add ") + (image ? image->path() : "?") + " " +
                                   (symDirs ? symDirs : "?"));
        else
            moduleDeltas.push_back("del " + std::to_string(mod ? mod->moduleId : 0));
    }
    std::vector<std::string> moduleDeltas;
};

// The C#-syntax evaluator of the tests: the expression engine a test gives it (its own C#-syntax
// engine is csEng) and calls in the debuggee, which end as the test says when it gives onExecCall.
class TestCsEvaluator : public WMCEvaluatorCS {
public:
    TestCsEvaluator(DbkEvalTy_t, IProc* proc, WMCProcServices* services) : WMCEvaluatorCS(proc, services) {}
    ExprEng* exprEng() override { return engine; }
    bool runsCalls() override { return onExecCall ? true : WMCEvaluator::runsCalls(); }
    bool execCall(ExprEng* e, bool clear) override {
        return onExecCall ? onExecCall(e, clear) : WMCEvaluator::execCall(e, clear);
    }
    ExprEng* engine = nullptr;
    std::function<bool(ExprEng*, bool)> onExecCall;
};

class ManagedTestProc : public InertProcCalls<IProc>, public WMCProcServices {
public:
    ManagedTestProc(IDbk* s, DbkProcId_t id, IDbkProcClntOps* ops) : InertProcCalls(s, id, ops) {}
    uint32_t osProcId() override { return 88; }
    IEvaluator* loadEvaluator(DbkEvalTy_t) override { return nullptr; }
    // Wired as the managed process wires them.
    int32_t getMemInternal(uint32_t, void*, int32_t) override { return refuseManagedMemInternal("WMCProc::getMem"); }
    int32_t setMemInternal(uint32_t, const void*, int32_t) override {
        return refuseManagedMemInternal("WMCProc::setMem");
    }
    IThread* findThreadByOsId(uint32_t) override { return nullptr; }

    uint32_t kernelProcId() override { return _dbkProcId; }
    WMCPCntrl* pcntrlClient() override { return &client; }
    DbkPState_t managedProcState() override { return state; }
    uint32_t entryMethodToken() override { return entryTok; }
    bool isProgramImage(ExeFile* image) override {
        auto* test = dynamic_cast<ManagedTestImage*>(image);
        return test && test->isProgram;
    }
    bool setInitialBkPt(const DbkProcAddr_t& addr) override {
        initBkPts.push_back(addr);
        return true;
    }
    WMCFunction* firstFunction() override { return firstFunc; }
    void setFirstFunction(WMCFunction* f) override { firstFunc = f; }
    void removeModule(uint32_t modId, uint32_t) override {
        removed.push_back(modId);
        WMCModule* m = csEval->findModule(modId);
        if (m) csEval->delLinkUnit(m);
    }
    void logAppDomDelta(const char* name, bool added) override {
        appDomLog.push_back(std::string(added ? "+" : "-") + name);
    }
    // Images of loaded modules are kept until the test ends.
    void addModuleImage(ExeFile* image) override { addedImages.emplace_back(image); }
    void verifyModuleBkPts(ILinkUnit* mod) override { verifiedModules.push_back(mod); }
    // The image's link units go through their evaluator, as the kernel's image removal does.
    void delImage(ExeFile* image, uint32_t osThreadId) override {
        imagesDeleted.push_back({image, osThreadId});
        for (ILinkUnit* lu : linkUnitsOf(image)) lu->_ourEvaluator->delLinkUnit(lu);
    }
    std::vector<WMCFunction*> frameFunctions(IThread*) override { return stack; }
    void setValueSerial(uint32_t serial) override { valueSerial = serial; }
    uint32_t currValueSerial() override { return valueSerial; }
    WMCEvaluator* defaultEvaluator() override { return csEval; }
    WMCEvaluator* ostrelEvaluator() override { return ostrelEval; }
    dbeval32::DbEval32* constantEvaluator() override { return constEval; }
    IDbkDisasm* newThreadDisasm(WMCThread* t) override { return makeThreadDisasm ? makeThreadDisasm(t) : nullptr; }
    // Votes and stepper removals go to the decision under test, when one is wired.
    void setProcContinue(ContVal_t v, int32_t stepperId) override {
        if (decision) decision->setProcContinue(v, stepperId);
    }
    void clearPendingStepper(int32_t stepperId) override {
        if (decision) decision->clearPendingStepper(stepperId);
    }
    WMCEvHndlrMgr* handlerManager() override { return mgr; }
    void setManagedProcState(DbkPState_t s) override { state = s; }
    bool runToFirstSourceAsked() override { return runToFirstSource; }
    // The deltas the handlers pass on, as text: "thread+ os dbk", "domain- id", "module+ id dom",
    // "class+ mod dom token".
    void handleThreadDelta(uint32_t osTid, DbkThreadId_t dbkTid, bool isAdd) override {
        deltas.push_back(std::string("thread") + (isAdd ? "+ " : "- ") + std::to_string(osTid) + " " +
                         std::to_string(dbkTid));
    }
    void handleAppDomDelta(uint32_t appDomId, bool isAdd) override {
        deltas.push_back(std::string("domain") + (isAdd ? "+ " : "- ") + std::to_string(appDomId));
    }
    void handleModuleDelta(uint32_t modId, uint32_t appDomId, bool isAdd) override {
        deltas.push_back(std::string("module") + (isAdd ? "+ " : "- ") + std::to_string(modId) + " " +
                         std::to_string(appDomId));
    }
    void handleClassDelta(uint32_t modId, uint32_t appDomId, bool isAdd, uint32_t classTok) override {
        deltas.push_back(std::string("class") + (isAdd ? "+ " : "- ") + std::to_string(modId) + " " +
                         std::to_string(appDomId) + " " + std::to_string(classTok));
    }
    IDbkBkPtClntOps* exceptionBkPtCallbacks() override { return xevCallBacks; }
    void interpretIL(WMCThread* thread) override { interpreted.push_back(thread); }
    void logOutputString(const char* text, DbkThreadId_t) override { outputStrings.push_back(text); }
    void logMdaNotify(DbkThreadId_t, const char* name, const char* description) override {
        outputStrings.push_back(std::string("mda ") + name + ": " + description);
    }
    void addPendingStepper(int32_t id, WMCThread* thread, bool stepInto, int32_t ilLow, int32_t ilHigh) override {
        if (decision) decision->addPendingStepper(id, thread, stepInto, ilLow, ilHigh);
    }
    ContVal_t procContinue() override { return decision ? decision->contVal : ContVal_NOT_SET; }
    int32_t applyStopOrContinue() override { return decision ? decision->applyStopOrContinue() : 0; }
    // The instruction at an address: as decodeAt says, or no code.
    void decodeInstr(const DbkProcAddr_t& addr, uint32_t* size, uint32_t* flags, char* text, int32_t textLen) override {
        *size = 0;
        *flags = 0;
        if (text && textLen > 0) text[0] = '\0';
        if (decodeAt) decodeAt(addr, size, flags);
    }
    WMCModuleDescriber* localMetadataReader() override { return describer; }
    const char* symbolPath() override { return symPath; }
    WMCModuleDescriber* describer = nullptr;
    const char* symPath = nullptr;

    RecordingPCntrl client;
    DbkPState_t state = DbkPState_t(1);
    uint32_t entryTok = 0;
    std::vector<DbkProcAddr_t> initBkPts;
    WMCFunction* firstFunc = nullptr;
    std::vector<uint32_t> removed;
    std::vector<std::string> appDomLog;
    std::vector<std::pair<ExeFile*, uint32_t>> imagesDeleted;
    std::vector<std::unique_ptr<ExeFile>> addedImages;
    std::vector<ILinkUnit*> verifiedModules;
    std::vector<WMCFunction*> stack;  // the test thread's frames, innermost first
    WMCEvaluator* csEval = nullptr;
    WMCEvaluator* ostrelEval = nullptr;
    uint32_t valueSerial = 0xFFFFFFFFu;
    dbeval32::DbEval32* constEval = nullptr;
    std::function<IDbkDisasm*(WMCThread*)> makeThreadDisasm;
    WMCProcDecision* decision = nullptr;
    WMCEvHndlrMgr* mgr = nullptr;
    bool runToFirstSource = false;
    std::vector<std::string> deltas;
    IDbkBkPtClntOps* xevCallBacks = nullptr;
    std::vector<WMCThread*> interpreted;  // the threads whose IL was to be interpreted
    std::vector<std::string> outputStrings;
    // The test's instructions: size and flags (bit 0 a call) at an address.
    std::function<void(const DbkProcAddr_t&, uint32_t*, uint32_t*)> decodeAt;
};

class ManagedModelTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        s = new SessionOf<ManagedTestProc>;
        DbkProcId_t pid = 0;
        s->createProcess(&pid, &procClient, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         DbkDebugAs_WIN32_MANAGED);
        p = static_cast<ManagedTestProc*>(s->getProc(pid));
        cs = csTest = new TestCsEvaluator(DbkEval_CSHARP_MSIL, p, p);
        ostrel = new RecordingOstrelEvaluator(DbkEval_OSTREL_MSIL, p, p);
        p->evaluators.append(cs);
        p->evaluators.append(ostrel);
        p->csEval = cs;
        p->ostrelEval = ostrel;
        WMCAppDomReply dom;
        dom.id = 1;
        dom.name = "Calc.exe";
        appDom = cs->addAppDom(dom);
        cs->setCurrAppDom(1);
    }
    void TearDown() override {
        cs->handleProcGone(false);
        for (ManagedTestImage* i : images) delete i;
        static_cast<IDbkSession*>(s)->Release();
        LogTest::TearDown();
    }
    ManagedTestImage* image(const char* path, bool program) {
        images.push_back(new ManagedTestImage(path, program));
        return images.back();
    }
    // A module-information reply; language 1 Ostrel, 2 C#.
    static WMCModuleReply moduleReply(bool syms, uint32_t language, std::vector<const char*> sources = {}) {
        WMCModuleReply r;
        r.name = "Calc.exe";
        r.symsPresent = syms;
        r.name2 = "";
        r.words[2] = language;
        r.sources = std::move(sources);
        return r;
    }
    WMCModule* addModule(uint32_t modId, const WMCModuleReply& r, bool program = false) {
        WMCModule* m = cs->addModule(image(r.name, program), modId, r, 1, false, 0x400000);
        for (const char* src : r.sources) m->addSourceFile(src);
        return m;
    }

    SessionOf<ManagedTestProc>* s = nullptr;
    TestProcClient procClient;
    ManagedTestProc* p = nullptr;
    WMCEvaluator* cs = nullptr;
    TestCsEvaluator* csTest = nullptr;
    RecordingOstrelEvaluator* ostrel = nullptr;
    WMCAppDom* appDom = nullptr;
    std::vector<ManagedTestImage*> images;
};
