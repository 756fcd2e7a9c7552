// The Ostrel evaluator over the stand-in QUORLEXIL26.DLL built beside the tests: the binding (by
// full path only, answering false without a library or an evaluator object), the symbol tables of
// modules, the callback table with its pseudo tokens, and expressions compiled by the stand-in
// and run by the IL interpreter over the recording client.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ElementTypes.h"
#include "ElementVal.h"
#include "FakeEvalScript.h"
#include "ManagedThreadFixtures.h"
#include "PCntrlCodes.h"
#include "WMCCallVals.h"
#include "WMCEvHndlrMgr.h"
#include "WMCEvaluatorOstrel.h"
#include "WMCOSEvent.h"
#include "WMCProcDecision.h"
#include "WMCTContext.h"
#include "WMCNamespace.h"
#include "WMCPCntrlReply.h"
#include "WMCScopeLookup.h"
#include "WMCSingleVals.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace ostrelbridgetest {

using Bytes = std::vector<uint8_t>;

// The script of the stand-in library the evaluator bound.
FakeEvalScript& scriptOf(const WMCEvaluatorOstrel& e) {
#ifdef _WIN32
    auto f = reinterpret_cast<FakeEvalScript* (*)()>(
        reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(e.library), "fakeEvalScript")));
#else
    auto f = reinterpret_cast<FakeEvalScript* (*)()>(dlsym(e.library, "fakeEvalScript"));
#endif
    return *f();
}

std::vector<std::string> logOf(FakeEvalScript& s) {
    std::vector<std::string> out(s.log, s.log + s.nLog);
    s.nLog = 0;
    return out;
}

class OstrelBridgeTest : public ManagedThreadTest {
protected:
    void SetUp() override {
        ManagedThreadTest::SetUp();
        module->addClass(cls, cls->token);
        auto* info = new WMCClassReply;
        info->className = "";
        cls->classInfoReply = info;
    }
    void TearDown() override {
        for (WMCEvaluatorOstrel* e : made) {
            e->handleProcGone(true);
            e->Release();
        }
        ManagedThreadTest::TearDown();
    }
    WMCEvaluatorOstrel* make(const char* path = nullptr) {
        made.push_back(new WMCEvaluatorOstrel(p, p, path));
        return made.back();
    }
    // A bound evaluator whose script starts empty.
    WMCEvaluatorOstrel* bound() {
        WMCEvaluatorOstrel* e = make();
        EXPECT_TRUE(e->init()) << e->notBoundWhy;
        if (e->library) {
            scriptOf(*e).reset();
        }
        return e;
    }
    // A class namespace.name of the module, with no base class and the given details.
    WMCClass* addClass(const char* ns, const char* name, uint32_t tok, WMCClassReply* info = nullptr) {
        WMCNamespace* space = findNameSpace(appDom, ns, true);
        WMCClass* c = space->addClass(name, tok, module, appDom->intern(name));
        module->addClass(c, tok);
        if (!info) info = new WMCClassReply;
        if (!info->className) info->className = "";
        c->classInfoReply = info;
        return c;
    }
    WMCFunction* addMethod(WMCClass* c, uint32_t tok, const char* name) {
        WMCMethodRec rec;
        rec.w[0] = tok;
        WMCFunction* f = module->newFunction(c, rec, name);
        c->methods.push_back(f);
        return f;
    }
    // The next details request: the signature, the arguments' names (slots from 0), no listing.
    void scriptDetails(Bytes sig, std::vector<const char*> args = {}) {
        kept.push_back(std::move(sig));
        WMCFuncReply r;
        r.sig = PcBlock{int32_t(kept.back().size()), kept.back().data()};
        for (size_t i = 0; i < args.size(); ++i) {
            WMCNamedWords a;
            a.w[0] = uint32_t(i);
            a.name = PcBlock{int32_t(std::strlen(args[i]) + 1), args[i]};
            a.sig = PcBlock{1, int32Sig};
            r.args.push_back(a);
        }
        p->client.script(r);
        p->client.scriptPlain(PCS_FUNC_ILDIS, 0xE0000009u);
    }
    void scriptValue(uint32_t code, Bytes bytes, uint8_t elemTy) {
        kept.push_back(std::move(bytes));
        WMCValueReply r(code);
        r.valSize = int32_t(kept.back().size());
        r.value = PcBlock{r.valSize, kept.back().data()};
        r.msg = "";
        r.refAddr = 0xFFFFFFFFu;
        r.words[2] = elemTy;
        p->client.script(r);
    }
    // The engine's scope: the function's first activation on the test thread.
    void scope(WMCEvaluatorOstrel* e, WMCFunction* f) {
        p->stack = {f};
        p->valueSerial = 7;
        e->engine.haveCurrScope = true;
        e->engine.module = module;
        e->engine.function = f;
        e->engine.thread = thread;
        e->engine.frameIndex = 0;
        e->engine.recurseDepth = 1;
    }
    static int64_t intOf(const WMCVal* v) {
        auto* sv = dynamic_cast<const SingleVal*>(v);
        int64_t out = -999;
        if (sv && sv->elementVal) sv->elementVal->toInt64(&out);
        return out;
    }

    std::vector<WMCEvaluatorOstrel*> made;
    std::deque<Bytes> kept;
    static constexpr uint8_t int32Sig[1] = {0x08};
};

// The library beside the kernel is bound with the callback table of version 0x60000 and starts
// its session; every module brings startProcess, its symbol directories and its symbol table; a
// module with symbols gets the evaluator type and the table number, and its unload deletes the
// table; one without keeps -1 and is never deleted.
TEST_F(OstrelBridgeTest, LibraryHearsOfModules) {
    WMCEvaluatorOstrel* e = make();
    ASSERT_TRUE(e->init()) << e->notBoundWhy;
    FakeEvalScript& s = scriptOf(*e);
    // The stand-in takes only a table whose version is 6.x.
    std::vector<std::string> log = logOf(s);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "init 0");
    EXPECT_EQ(log.back(), "startProcess");

    s.symTabIndex = 4;
    s.symTabFlags = 0;
    ManagedTestImage withSyms("C:\\app\\Calc.exe", true);
    WMCModule* m = module;
    e->moduleDelta(&withSyms, nullptr, m, true, "C:\\syms;D:\\more");
    EXPECT_EQ(logOf(s), std::vector<std::string>({"startProcess", "setOption C:\\syms;D:\\more", "addSymTab"}));
    EXPECT_STREQ(s.symTabCalls[0].path, "C:\\app\\Calc.exe");
    EXPECT_EQ(withSyms.evalTy, DbkEval_OSTREL_MSIL);
    EXPECT_EQ(m->ostrelStabIndex, 4);
    e->moduleDelta(nullptr, nullptr, m, false, nullptr);
    EXPECT_EQ(logOf(s), std::vector<std::string>({"delSymTab 4 1"}));

    s.symTabFlags = 1;
    m->ostrelStabIndex = -1;
    ManagedTestImage noSyms("C:\\app\\Lib.dll", false);
    e->moduleDelta(&noSyms, nullptr, m, true, nullptr);
    EXPECT_EQ(logOf(s), std::vector<std::string>({"startProcess", "setOption ", "addSymTab"}));
    EXPECT_EQ(noSyms.evalTy, DbkEval_ASM);
    EXPECT_EQ(m->ostrelStabIndex, -1);
    e->moduleDelta(nullptr, nullptr, m, false, nullptr);
    EXPECT_TRUE(logOf(s).empty());
}

// Without the library, or with an entry that answers no object, init answers false with the
// reason and nothing asserts; a library of that name in the current directory is never taken.
TEST_F(OstrelBridgeTest, WithoutTheLibraryInitAnswersFalse) {
    namespace fs = std::filesystem;
    fs::path planted = fs::path(::testing::TempDir()) / "ostrel_planted";
    fs::path empty = fs::path(::testing::TempDir()) / "ostrel_empty";
    fs::create_directories(planted);
    fs::create_directories(empty);
    fs::copy_file(WMCEvaluatorOstrel::defaultLibraryPath(), planted / wmcOstrelLibraryName,
                  fs::copy_options::overwrite_existing);
    fs::path before = fs::current_path();
    fs::current_path(planted);
    std::string missing = (empty / wmcOstrelLibraryName).string();
    WMCEvaluatorOstrel* absent = make(missing.c_str());
    fs::current_path(before);
    EXPECT_FALSE(absent->init());
    EXPECT_EQ(absent->library, nullptr);
    EXPECT_EQ(absent->notBoundWhy, "no library " + missing);
    EXPECT_NE(log().find("WMCEvaluatorOstrel::init: no library"), std::string::npos);
    absent->moduleDelta(nullptr, nullptr, module, false, nullptr);  // nothing to tell

    WMCEvaluatorOstrel* first = bound();
    scriptOf(*first).initFails = true;
    WMCEvaluatorOstrel* refused = make();
    scriptOf(*first).initFails = false;
    EXPECT_FALSE(refused->init());
    EXPECT_EQ(refused->notBoundWhy, "could not initialize evaluator");
    EXPECT_EQ(log().find("Debugger Assertion Failure"), std::string::npos);
}

// The callback table: the neutral slots' answers; the first reference of a request, a
// three-character literal, is 0xEE000001 holding a four-byte STRING; a type reference without a
// namespace is no token and asks nothing; a property reference answers the property's own token
// and the next pseudo token keeps the count; "$Unit" names the class "Unit"; a reset restarts
// the numbering.
TEST_F(OstrelBridgeTest, CallbacksMakePseudoTokens) {
    WMCEvaluatorOstrel* e = bound();
    XQCILCallbacks& cb = e->callbacks;
    EXPECT_EQ(cb.version(), 0x60000u);
    EXPECT_EQ(cb.getDebugMem(0, nullptr, 0), unsigned(-1));
    EXPECT_EQ(cb.getEvalThreadID(), 1);
    EXPECT_EQ(cb.getExceptionRecord(), nullptr);
    dbeval32::REGISTERS regs;
    std::memset(static_cast<void*>(&regs), 0xCC, sizeof regs);
    cb.getRegisters(&regs);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&regs)[sizeof regs - 1], 0);

    unsigned tok = 0;
    char abc[] = "abc";
    cb.mkStringLit(abc, 3, &tok);
    EXPECT_EQ(tok, 0xEE000001u);
    const ILPseudoTok* lit = e->engine.findPseudoTok(tok);
    ASSERT_TRUE(lit && lit->stringVal && lit->stringVal->elementVal);
    EXPECT_EQ(lit->kind, ILPseudoTok::StringLit);
    EXPECT_EQ(lit->stringVal->elementVal->elemTy, ELEMENT_TYPE_STRING);
    EXPECT_EQ(lit->stringVal->elementVal->size, 4u);
    EXPECT_STREQ(lit->stringVal->elementVal->str(), "abc");

    size_t sent = p->client.commands.size();
    char empty[] = "", calc[] = "Calc", prog[] = "Program";
    cb.mkTypeRef(calc, empty, prog, &tok);
    EXPECT_EQ(tok, 0xEEFFFFFFu);
    EXPECT_EQ(p->client.commands.size(), sent);

    auto* utilInfo = new WMCClassReply;
    WMCNamedWords countProp;
    countProp.w[0] = 0x17000003;
    countProp.name = PcBlock{6, "Count"};
    utilInfo->methods.push_back(countProp);
    WMCClass* util = addClass("Lib", "Util", 0x02000010, utilInfo);
    WMCClass* unit = addClass("Lib", "Unit", 0x02000011);
    char lib[] = "Lib", utilName[] = "Util", count[] = "Count", dollarUnit[] = "$Unit", nothing[] = "Nothing";
    unsigned char propSig[] = {0x28, 0x00, 0x08};
    cb.mkMemberRef(lib, lib, utilName, count, propSig, 3, &tok);
    EXPECT_EQ(tok, 0x17000003u);
    cb.mkTypeRef(lib, lib, utilName, &tok);
    EXPECT_EQ(tok, 0xEE000002u);
    EXPECT_EQ(e->engine.findPseudoTok(tok)->cls, util);
    cb.mkTypeRef(lib, lib, dollarUnit, &tok);  // only member references drop the dollar
    EXPECT_EQ(tok, 0xEEFFFFFFu);
    unsigned char fieldSig[] = {0x06, 0x08};
    cb.mkMemberRef(lib, lib, dollarUnit, nothing, fieldSig, 2, &tok);
    EXPECT_EQ(tok, 0xEEFFFFFFu);
    EXPECT_NE(log().find("findField"), std::string::npos);
    EXPECT_NE(log().find("mkMemeberRef(Lib.Unit)"), std::string::npos);
    (void)unit;

    e->engine.reset();
    cb.mkStringLit(abc, 3, &tok);
    EXPECT_EQ(tok, 0xEE000001u);
    EXPECT_EQ(e->engine.findPseudoTok(0xEE000002u), nullptr);
}

// Expressions compiled by the stand-in and run: "a + 1" in Add reads argument a and adds 1;
// "Twice(3)" becomes a call of Lib.Util.Twice with the argument 3; a literal is its string; an
// unknown text is the compiler's syntax error.
TEST_F(OstrelBridgeTest, CompiledExpressionsRun) {
    WMCEvaluatorOstrel* e = bound();
    WMCFunction* add = addMethod(cls, 0x06000002, "Add");
    scope(e, add);
    e->evalThreadOp = WMCEvalOp_EVALUATE;
    e->engine.callPerm = exprEngAllCalls;

    e->evalArgs.expression = "a + 1";
    scriptDetails({0x20, 0x02, 0x08, 0x08, 0x08}, {"this", "a", "b"});
    scriptValue(PCS_THREAD_GET_STACK_VAL, {41, 0, 0, 0}, ELEMENT_TYPE_I4);
    std::unique_ptr<WMCVal> sum(e->engine.mkVal());
    ASSERT_TRUE(sum) << e->engine.errText;
    EXPECT_EQ(intOf(sum.get()), 42);
    std::vector<std::string> calls = logOf(scriptOf(*e));
    EXPECT_EQ(calls, std::vector<std::string>({"exprToIl a + 1", "resetEvalInit"}));

    e->engine.reset();
    scope(e, add);
    WMCClass* util = addClass("Lib", "Util", 0x02000010);
    WMCFunction* twice = addMethod(util, 0x06000003, "Twice");
    e->evalArgs.expression = "Twice(3)";
    scriptDetails({0x00, 0x01, 0x08, 0x08});                            // Twice's, for the compiler's lookup
    scriptDetails({0x20, 0x02, 0x08, 0x08, 0x08}, {"this", "a", "b"});  // Add's, for the interpreter
    std::unique_ptr<WMCVal> call(e->engine.mkVal());
    auto* fv = dynamic_cast<FuncVal*>(call.get());
    ASSERT_TRUE(fv) << e->engine.errText;
    EXPECT_EQ(fv->fCall.func, twice);
    ASSERT_EQ(fv->fCall.args.size(), 1u);
    EXPECT_EQ(intOf(fv->fCall.args[0]), 3);

    e->engine.reset();
    scope(e, add);
    e->evalArgs.expression = "'abc'";
    scriptDetails({0x20, 0x02, 0x08, 0x08, 0x08}, {"this", "a", "b"});
    std::unique_ptr<WMCVal> text(e->engine.mkVal());
    auto* sv = dynamic_cast<SingleVal*>(text.get());
    ASSERT_TRUE(sv && sv->elementVal);
    EXPECT_STREQ(sv->elementVal->str(), "abc");

    e->engine.reset();
    scope(e, add);
    e->evalArgs.expression = "a +";
    EXPECT_EQ(e->engine.mkVal(), nullptr);
    EXPECT_STREQ(e->engine.errText, "(compiler error): expression syntax error");
}

// A modify request compiles the expression for its type, then the assignment, whose result code
// decides: "n" (no value text of its own) takes 5 into local 0 of the debuggee and shows it;
// "a + 1" compiles, its assignment does not, and the assignment's syntax error is reported.
TEST_F(OstrelBridgeTest, ModifyTakesTheAssignmentsCode) {
    WMCEvaluatorOstrel* e = bound();
    scope(e, func);
    e->evalThreadOp = WMCEvalOp_MODIFY;
    e->evalArgs.expression = "n";
    e->evalArgs.newValue = "5";
    kept.push_back({0x08});
    WMCFuncReply main;
    main.sig = PcBlock{1, kept.back().data()};
    WMCNamedWords n;
    n.name = PcBlock{2, "n"};
    n.sig = PcBlock{1, int32Sig};
    main.locals.push_back(n);
    p->client.script(main);
    p->client.scriptPlain(PCS_FUNC_ILDIS, 0xE0000009u);
    p->client.scriptPlain(PCS_PROC_CREATE_VALI, 0, 3, 0xFFFFFFFFu);
    p->client.scriptPlain(PCS_PROC_SET_CACHED_VAL, 0);
    std::unique_ptr<WMCVal> v(e->engine.mkVal());
    ASSERT_TRUE(v) << e->engine.errText;
    EXPECT_EQ(intOf(v.get()), 5);
    EXPECT_EQ(logOf(scriptOf(*e)), std::vector<std::string>({"exprToIl n", "modifyExprToIl n", "resetEvalInit"}));
    size_t sets = 0;
    for (const auto& c : p->client.commands) sets += c[0] == PCS_PROC_SET_CACHED_VAL;
    EXPECT_EQ(sets, 1u);

    e->engine.reset();
    scope(e, func);
    e->evalArgs.expression = "a + 1";
    EXPECT_EQ(e->engine.mkVal(), nullptr);
    EXPECT_STREQ(e->engine.errText, "(compiler error): expression syntax error");
    EXPECT_EQ(logOf(scriptOf(*e)), std::vector<std::string>({"exprToIl a + 1", "modifyExprToIl a + 1"}));
}

// A field the compiler names through a member reference: "p.x" in Main loads local 6 and its field
// x of Calc.Shapes.Point, found by name, as a field value owned by the local.
TEST_F(OstrelBridgeTest, AFieldThroughItsPseudoToken) {
    WMCEvaluatorOstrel* e = bound();
    kept.push_back({0x08});
    auto* pointInfo = new WMCClassReply;
    WMCFieldRec x;
    x.token = 0x04000001;
    x.w[0] = 0x06;
    x.name = PcBlock{2, "x"};
    x.sig = PcBlock{1, kept.back().data()};
    pointInfo->fields.push_back(x);
    WMCClass* point = addClass("Calc.Shapes", "Point", 0x02000003, pointInfo);
    scope(e, func);
    e->evalThreadOp = WMCEvalOp_EVALUATE;
    e->evalArgs.expression = "p.x";
    kept.push_back({0x11, 0x0C});  // VALUETYPE Point
    WMCFuncReply main;
    for (uint32_t slot = 0; slot <= 6; ++slot) {
        WMCNamedWords l;
        l.w[0] = slot;
        l.name = PcBlock{2, slot == 6 ? "p" : "v"};
        l.sig = slot == 6 ? PcBlock{2, kept.back().data()} : PcBlock{1, int32Sig};
        main.locals.push_back(l);
    }
    p->client.script(main);
    p->client.scriptPlain(PCS_FUNC_ILDIS, 0xE0000009u);
    std::unique_ptr<WMCVal> v(e->engine.mkVal());
    auto* field = dynamic_cast<FieldVal*>(v.get());
    ASSERT_TRUE(field) << e->engine.errText;
    EXPECT_EQ(field->fieldClass, point);
    EXPECT_EQ(field->fieldDesc, &point->classInfoReply->fields[0]);
    ASSERT_TRUE(field->ourAggrVal);
    EXPECT_EQ(e->engine.pseudoTokCount, 1);
}

// The date rule: "d", a local of Main of class Tovrandel.Ostrel.TDateTime, becomes the call of
// that class's ToString on it; a class named TDateTime in another namespace stays the value.
TEST_F(OstrelBridgeTest, AnOstrelDateShowsAsItsToString) {
    WMCEvaluatorOstrel* e = bound();
    WMCClass* date = addClass("Tovrandel.Ostrel", "TDateTime", 0x02000004);
    WMCFunction* toString = addMethod(date, 0x06000010, "ToString");
    addMethod(addClass("Calc", "TDateTime", 0x02000005), 0x06000011, "ToString");
    static const uint8_t toStringSig[] = {0x20, 0x00, 0x0E};
    for (uint8_t coded : {uint8_t(0x10), uint8_t(0x14)}) {  // the two classes' TypeDef rows 4 and 5
        e->engine.reset();
        scope(e, func);
        e->evalThreadOp = WMCEvalOp_EVALUATE;
        e->evalArgs.expression = "d";
        kept.push_back({0x11, coded});
        WMCFuncReply main;
        WMCNamedWords d;
        d.name = PcBlock{2, "d"};
        d.sig = PcBlock{2, kept.back().data()};
        main.locals.push_back(d);
        p->client.script(main);
        p->client.scriptPlain(PCS_FUNC_ILDIS, 0xE0000009u);
        scriptValue(PCS_THREAD_GET_STACK_VAL, {1, 0, 0, 0}, ELEMENT_TYPE_VALUETYPE);
        WMCFuncReply details;  // ToString's
        details.sig = PcBlock{3, toStringSig};
        p->client.script(details);
        p->client.scriptPlain(PCS_FUNC_ILDIS, 0xE0000009u);
        std::unique_ptr<WMCVal> v(e->engine.mkVal());
        ASSERT_TRUE(v) << e->engine.errText;
        auto* call = dynamic_cast<FuncVal*>(v.get());
        if (coded == 0x14) {
            EXPECT_EQ(call, nullptr);
            continue;
        }
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->fCall.func, toString);
        EXPECT_EQ(call->fCall.args.size(), 1u);
    }
    EXPECT_EQ(log().find("Debugger Assertion Failure"), std::string::npos);
}

// A client that keeps each completion's result text.
class OstrelCompletionClient : public TestClient {
public:
    HRESULT DBK_CALL apiComplete(DbkErrInfo* info) override {
        TestClient::apiComplete(info);
        texts.push_back(info && info->errInfoTy == DbkErrInfoTy_EVAL_RESULT && info->errInfo.evalResultInfo.resultStr
                            ? info->errInfo.evalResultInfo.resultStr
                            : "");
        return S_OK;
    }
    std::vector<std::string> texts;
};

// Requests through the Ostrel evaluator's own thread, as the client makes them on a thread stopped
// in Calc.Program.Add: the process's handler manager and continue decision run the calls.
class OstrelEvalTest : public OstrelBridgeTest {
protected:
    void SetUp() override {
        OstrelBridgeTest::SetUp();
        mgr = new WMCEvHndlrMgr(p, p);
        decision = new WMCProcDecision(p, p, mgr);
        decision->postOsEvent = [](uintptr_t, uint32_t) {};
        p->decision = decision;
        p->mgr = mgr;
        p->addThread(thread);
        savedClient = s->callBacks;
        s->callBacks = &client;
        e = bound();
        add = addMethod(cls, addTok, "Add");
        p->stack = {add};
        p->valueSerial = 7;
    }
    void TearDown() override {
        s->callBacks = savedClient;
        p->decision = nullptr;
        p->mgr = nullptr;
        delete decision;
        delete mgr;
        p->delThread(thread, false);
        OstrelBridgeTest::TearDown();
    }
    // Add's details: an instance method of two int32 arguments.
    void scriptAddDetails() { scriptDetails({0x20, 0x02, 0x08, 0x08, 0x08}, {"this", "a", "b"}); }
    // The request on the thread stopped at Add's first instruction; the scope's details first.
    DbkRetVal evaluate(const char* expr, char* buf, int32_t size, int32_t* rc) {
        thread->threadState(DbkTState_STOPPED);
        return e->evaluate(thread, expr, buf, size, nullptr, exprEngAllCalls, CodePos{0, 0, 0}, "", rc);
    }
    size_t sent(uint32_t code) const {
        size_t n = 0;
        for (const auto& c : p->client.commands)
            if (!c.empty() && c[0] == code) ++n;
        return n;
    }

    static constexpr uint32_t addTok = 0x06000002;
    WMCEvaluatorOstrel* e = nullptr;
    WMCFunction* add = nullptr;
    WMCEvHndlrMgr* mgr = nullptr;
    WMCProcDecision* decision = nullptr;
    OstrelCompletionClient client;
    IDbkSessionClntOps* savedClient = nullptr;
};

// "a + 1" in Add answers the argument plus 1 at once; an unknown text answers the compiler's
// syntax error with 0xE000000B.
TEST_F(OstrelEvalTest, ArgumentPlusOneAndACompilerError) {
    p->client.scriptFrameContext(1, addTok);
    scriptAddDetails();  // the scope
    scriptAddDetails();  // the interpreter
    scriptValue(PCS_THREAD_GET_STACK_VAL, {41, 0, 0, 0}, ELEMENT_TYPE_I4);
    char buf[64] = "";
    int32_t rc = 9;
    DbkRetVal r = evaluate("a + 1", buf, int32_t(sizeof buf), &rc);
    EXPECT_EQ(r.hr(), 0u);
    EXPECT_STREQ(buf, "42");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(logOf(scriptOf(*e)), std::vector<std::string>({"exprToIl a + 1", "resetEvalInit"}));

    scriptAddDetails();
    DbkRetVal bad = evaluate("a +", buf, int32_t(sizeof buf), &rc);
    EXPECT_EQ(bad.hr(), 0xE000000Bu);
    EXPECT_STREQ(buf, "(compiler error): expression syntax error");
    EXPECT_EQ(log().find("Debugger Assertion Failure"), std::string::npos);
}

// "Twice(3)" calls Lib.Util.Twice in the debuggee: the request is deferred while the process runs
// the call, and completes with its result, 6.
TEST_F(OstrelEvalTest, ACallDefersAndCompletes) {
    WMCClass* util = addClass("Lib", "Util", 0x02000010);
    WMCFunction* twice = addMethod(util, 0x06000003, "Twice");
    p->client.scriptFrameContext(1, addTok);
    scriptAddDetails();                       // the scope
    scriptDetails({0x00, 0x01, 0x08, 0x08});  // Twice, for the compiler's reference
    scriptAddDetails();                       // the interpreter
    p->client.scriptPlain(PCS_THREAD_CREATE_FEVAL, 0, 3);
    p->client.scriptPlain(PCS_PROC_CREATE_VALI, 0, 11, 0xFFFFFFFFu);  // the argument 3
    p->client.scriptPlain(PCS_THREAD_CALL_FUNC, 0);
    p->client.scriptPlain(PCS_CONTINUE, 0);
    char buf[64] = "";
    int32_t rc = 9;
    DbkRetVal deferred = evaluate("Twice(3)", buf, int32_t(sizeof buf), &rc);
    ASSERT_TRUE(deferred.isDeferred());
    EXPECT_EQ(sent(PCS_THREAD_CALL_FUNC), 1u);

    // The call's end: the thread's context again, the result's handle and value, the evaluation freed.
    p->client.scriptFrameContext(1, addTok);
    p->client.scriptPlain(PCS_PROC_CREATE_VALI, 0, 22, 0xFFFFFFFFu);
    scriptValue(PCS_PROC_GET_CACHED_VAL, {6, 0, 0, 0}, ELEMENT_TYPE_I4);
    p->client.scriptPlain(PCS_THREAD_DELETE_FEVAL, 0);
    thread->threadState(DbkTState_STOPPED);
    decision->handleOsEvent(WMCOSEvent(p->_dbkProcId, 1, 5, WMCOsEv_FEVAL_COMPLETED, (3u << 16) | 21u));
    ASSERT_EQ(client.completions.size(), 1u);
    EXPECT_EQ(uint32_t(client.completions[0].errNum), uint32_t(deferred.hr()) & 0xFFFFu);
    EXPECT_EQ(client.completions[0].errInfo.evalResultInfo.returnCode, 0);
    EXPECT_EQ(client.texts[0], "6");
    (void)twice;
}

// The engine and callbacks a request uses are the evaluator's own: a request still deferred when
// the evaluator goes ends before they do.
TEST_F(OstrelEvalTest, AnEvaluatorEndsItsDeferredRequestBeforeItGoes) {
    WMCClass* util = addClass("Lib", "Util", 0x02000010);
    addMethod(util, 0x06000003, "Twice");
    p->client.scriptFrameContext(1, addTok);
    scriptAddDetails();
    scriptDetails({0x00, 0x01, 0x08, 0x08});
    scriptAddDetails();
    p->client.scriptPlain(PCS_THREAD_CREATE_FEVAL, 0, 3);
    p->client.scriptPlain(PCS_PROC_CREATE_VALI, 0, 11, 0xFFFFFFFFu);
    p->client.scriptPlain(PCS_THREAD_CALL_FUNC, 0);
    p->client.scriptPlain(PCS_CONTINUE, 0);
    char buf[64] = "";
    int32_t rc = 9;
    ASSERT_TRUE(evaluate("Twice(3)", buf, int32_t(sizeof buf), &rc).isDeferred());
    made.erase(std::find(made.begin(), made.end(), e));
    setMark();
    e->Release();
    e = nullptr;
    std::vector<std::string> lines = linesSinceMark();
    auto at = [&](const char* text) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return i;
        return lines.size();
    };
    ASSERT_LT(at("EXCEPTION raised"), lines.size());
    EXPECT_LT(at("EXCEPTION raised"), at("WMCEvaluatorOstrel::~WMCEvaluatorOstrel"));
    mgr->cancelHndlrs(thread);
    mgr->dispatchEvents();
}

}  // namespace ostrelbridgetest
