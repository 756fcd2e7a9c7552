// The evaluator object as a kernel binds it: the version handshake, the slots that answer without
// their engine, every slot's default when its engine entry meets a fatal error or a processor
// fault, the lazily opened evaluation state, the search path option and the callback bridge.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "dir_search.h"
#include "evaluator_engine.h"
#include "evaluator_fault_guard.h"
#include "evaluator_object.h"
#include "fake_kernel.h"
#include "host_callbacks.h"
#include "process_state.h"

namespace evaluator_object_test {

using ADDRESS = dbeval32::ADDRESS;
using dbeval32::DbEval32;

// What the stand-in engine entries do once they have logged their call.
enum class CoreMode { Answer, Fatal, Fault };

struct CoreFixture {
    CoreMode mode = CoreMode::Answer;
    std::vector<std::string> calls;
    void* newContext = reinterpret_cast<void*>(std::uintptr_t{0x1000});
};
CoreFixture cores;

// Logs before it fails, so a call that is cut short still shows in the log. The tests of the
// defaults depend on that order to prove that the slot's own entry was reached and not merely
// skipped.
void Reached(const std::string& call) {
    cores.calls.push_back(call);
    if (cores.mode == CoreMode::Fatal) throw FatalUnwind{1};
    if (cores.mode == CoreMode::Fault) FakeKernel::Fault();
}

// Takes an unsigned 64-bit value, so a negative argument prints wrapped: -1 becomes
// 18446744073709551615. Expected strings with plain small numbers are not affected.
std::string N(std::uint64_t v) { return std::to_string(v); }
// Addresses are logged in decimal, and null as 0. An inspector handle of 0x77 thus reads 119 in
// the log.
std::string P(const void* p) { return std::to_string(reinterpret_cast<std::uintptr_t>(p)); }
std::string Pos(CodePos c) { return N(c.file_index) + "." + N(c.line_no) + "." + N(c.symtab_no); }

// Recording entries that answer values no default has.
EvaluatorEngine RecordingEngine() {
    EvaluatorEngine e{};
    e.initEvaluate = []() -> std::int32_t {
        Reached("initEvaluate");
        return 0;
    };
    e.doneEvaluate = [] { Reached("doneEvaluate"); };
    e.startProcess = [] { Reached("startProcess"); };
    e.doneProcess = [] { Reached("doneProcess"); };
    e.newProcess = [](unsigned flags) -> void* {
        // Logs directly instead of through Reached, so the mode has no effect on making a context.
        // A test that wants this step to fault has to replace the entry.
        cores.calls.push_back("newProcess " + N(flags));
        return cores.newContext;
    };
    e.switchToProcess = [](void* p) { Reached("switchToProcess " + P(p)); };
    e.deleteProcess = [](void* p) { Reached("deleteProcess " + P(p)); };
    e.addSymTab = [](const char* path, unsigned n, dbeval32::ObjInfo** s, ADDRESS* entry, ADDRESS base, void* u,
                     int* error, ADDRESS u2, int a, unsigned long b) {
        // The ten arguments are logged in order, pointers by address, so a slot that swapped two
        // of them would be noticed. The error output is only printed and not written.
        Reached(std::string("addSymTab ") + path + " " + N(n) + " " + P(s) + " " + P(entry) + " " + N(base) + " " +
                P(u) + " " + P(error) + " " + N(u2) + " " + N(a) + " " + N(b));
        return 7;
    };
    e.delSymTab = [](int stab) { Reached("delSymTab " + N(stab)); };
    e.getSymTabPath = [](int stab, char** path) { Reached("getSymTabPath " + N(stab) + " " + P(path)); };
    e.findLineCode = [](CodePos pos, ADDRESS* addr) {
        Reached("findLineCode " + Pos(pos) + " " + P(addr));
        // Answers 2 although the slot is expected to answer 1, which shows that the slot reduces
        // the result to found or not found. isClassDerived below also answers 2, and there the
        // slot passes it on unchanged.
        return 2;
    };
    e.findLineCodes = [](CodePos pos, int (*)(ADDRESS)) {
        // The callback is neither called nor logged, here and in the other enumerating entries,
        // which is why the slot table can pass null for it.
        Reached("findLineCodes " + Pos(pos));
        return 5;
    };
    e.getSrcLines = [](CodePos pos, int (*)(unsigned)) {
        Reached("getSrcLines " + Pos(pos));
        return 5;
    };
    e.findSourceLine = [](ADDRESS addr, ADDRESS*, int*, int flag) {
        // The flag is logged because the slot's caller does not supply it: the slot takes three
        // arguments and adds a 1 of its own. getCodePosRanges is checked the same way.
        Reached("findSourceLine " + N(addr) + " " + N(flag));
        return CodePos{1, 2, 3};
    };
    e.getFileCount = [](int stab) {
        Reached("getFileCount " + N(stab));
        return 5;
    };
    e.getFileName = [](int stab, unsigned index) -> const char* {
        Reached("getFileName " + N(stab) + " " + N(index));
        return "file";
    };
    e.setFileName = [](int stab, unsigned index, char* name) {
        Reached("setFileName " + N(stab) + " " + N(index) + " " + name);
    };
    e.getFileIndex = [](int stab, char* name) {
        Reached("getFileIndex " + N(stab) + " " + name);
        return 5;
    };
    e.getCompUnitCnt = [](int stab) {
        Reached("getCompUnitCnt " + N(stab));
        return 5;
    };
    e.getCompUnitNames = [](int stab, int flag, int (*)(char*, int, int, int)) {
        Reached("getCompUnitNames " + N(stab) + " " + N(flag));
        return 5;
    };
    e.getFuncEntryPoints = [](int stab, int (*)(char*, ADDRESS, unsigned long, unsigned long)) {
        Reached("getFuncEntryPoints " + N(stab));
        return 5;
    };
    e.getCodeRanges = [](int stab, int (*)(ADDRESS, int)) {
        Reached("getCodeRanges " + N(stab));
        return 5;
    };
    e.getCodePosRanges = [](ADDRESS addr, int n, int (*)(CodePos, ADDRESS), int flag) {
        Reached("getCodePosRanges " + N(addr) + " " + N(n) + " " + N(flag));
        return 5;
    };
    e.getNearestSymName = [](ADDRESS addr, char*, int len) {
        Reached("getNearestSymName " + N(addr) + " " + N(len));
        return 5;
    };
    e.getFunctionAddress = [](ADDRESS addr) -> ADDRESS {
        Reached("getFunctionAddress " + N(addr));
        return 5;
    };
    e.isClassDerived = [](char* parent, char* child) {
        Reached(std::string("isClassDerived ") + parent + " " + child);
        return 2;
    };
    e.evaluateEx = [](char* expr, char* result, unsigned size, int* canModify, int effects, CodePos cp, void* options,
                      ADDRESS* addr, int* resultSize, char* type, unsigned typeSize) {
        // The depth is read while the entry runs, since the slot has it back at zero by the time
        // it returns. This is the only place where the raised value can be observed.
        Reached(std::string("evaluateEx ") + expr + " " + P(result) + " " + N(size) + " " + P(canModify) + " " +
                N(effects) + " " + Pos(cp) + " " + P(options) + " " + P(addr) + " " + P(resultSize) + " " + P(type) +
                " " + N(typeSize) + " depth " + N(processState.apiDepth));
        return 5;
    };
    e.modify = [](char* value, char*, unsigned size) {
        Reached(std::string("modify ") + value + " " + N(size) + " depth " + N(processState.apiDepth));
        return 5;
    };
    e.evalCondition = [](char* expr, char*, unsigned size) {
        Reached(std::string("evalCondition ") + expr + " " + N(size));
        // A negative answer differs from the default 0 and also shows that the sign survives the
        // way through the slot.
        return -1;
    };
    e.getCallCount = []() -> unsigned {
        Reached("getCallCount");
        return 5;
    };
    e.getCallHeaderEx = [](unsigned idx, char*, unsigned size, ADDRESS*, int qualify) {
        Reached("getCallHeaderEx " + N(idx) + " " + N(size) + " " + N(qualify));
        return 5;
    };
    e.getCallPos = [](unsigned idx, CodePos*, CodePos*, int*) {
        Reached("getCallPos " + N(idx));
        return CodePos{1, 2, 3};
    };
    e.inspectorCreate = []() -> void* {
        Reached("inspectorCreate");
        // The same value as kInsp, which newBlock has to store in the caller's variable.
        return reinterpret_cast<void*>(std::uintptr_t{0x77});
    };
    e.inspectorDestroy = [](void* insp) { Reached("inspectorDestroy " + P(insp)); };
    e.inspectorInspect = [](void* insp, char* expr, CodePos pos) {
        Reached("inspectorInspect " + P(insp) + " " + expr + " " + Pos(pos));
        return 5;
    };
    e.inspectorInspectLocals = [](void* insp, CodePos pos, int frame) {
        Reached("inspectorInspectLocals " + P(insp) + " " + Pos(pos) + " " + N(frame));
        return 5;
    };
    e.inspectorRefresh = [](void* insp) {
        Reached("inspectorRefresh " + P(insp));
        return 5;
    };
    e.inspectorDelete = [](void* insp) { Reached("inspectorDelete " + P(insp)); };
    e.inspectorVerify = [](void* insp) {
        Reached("inspectorVerify " + P(insp));
        return 5;
    };
    e.inspectorSubInspect = [](void* parent, unsigned index, void* child) {
        Reached("inspectorSubInspect " + P(parent) + " " + N(index) + " " + P(child));
        return 5;
    };
    e.inspectorModifyItem = [](void* insp, unsigned index, char* value) {
        Reached("inspectorModifyItem " + P(insp) + " " + N(index) + " " + value);
        return 5;
    };
    e.inspectorModifyProperty = [](void* insp, unsigned index, char* value) {
        Reached("inspectorModifyProperty " + P(insp) + " " + N(index) + " " + value);
        return 5;
    };
    e.inspectorGetErrorString = []() -> const char* {
        Reached("inspectorGetErrorString");
        return "err";
    };
    e.inspectorGetItem = [](void* insp, unsigned index, char**, char**, char**, ADDRESS*, unsigned*) {
        Reached("inspectorGetItem " + P(insp) + " " + N(index));
        return 5;
    };
    e.inspectorGetProperty = [](void* insp, unsigned index, char**, char**, char**, unsigned*) {
        Reached("inspectorGetProperty " + P(insp) + " " + N(index));
        return 5;
    };
    e.inspectorGetMethod = [](void* insp, unsigned index, char**, char**, char**, ADDRESS* addr, unsigned*) {
        Reached("inspectorGetMethod " + P(insp) + " " + N(index));
        // Writes a value that the slot is expected to replace by zero, so the test can tell the
        // slot's own write from the entry's. The check for null lets a caller leave the output
        // out.
        if (addr) *addr = 99;
        return 5;
    };
    e.inspectorGetFlags = [](void* insp) -> unsigned {
        Reached("inspectorGetFlags " + P(insp));
        return 5;
    };
    e.inspectorGetKind = [](void* insp) -> unsigned {
        Reached("inspectorGetKind " + P(insp));
        // Not 5 like most entries, but still different from 3, the kind the slot answers when this
        // entry is cut short.
        return 1;
    };
    e.inspectorGetNofField = [](void* insp) {
        Reached("inspectorGetNofField " + P(insp));
        return 5;
    };
    e.inspectorGetNofProperty = [](void* insp) {
        Reached("inspectorGetNofProperty " + P(insp));
        return 5;
    };
    e.inspectorGetNofMethod = [](void* insp) {
        Reached("inspectorGetNofMethod " + P(insp));
        return 5;
    };
    e.inspectorGetTitleLine = [](void* insp) -> const char* {
        Reached("inspectorGetTitleLine " + P(insp));
        return "t";
    };
    e.inspectorGetTypeName = [](void* insp) -> const char* {
        Reached("inspectorGetTypeName " + P(insp));
        return "t";
    };
    e.inspectorGetAddress = [](void* insp) -> const char* {
        Reached("inspectorGetAddress " + P(insp));
        return "t";
    };
    e.inspectorGetValue = [](void* insp) -> const char* {
        Reached("inspectorGetValue " + P(insp));
        return "t";
    };
    e.inspectorGetOriginalString = [](void* insp) -> const char* {
        Reached("inspectorGetOriginalString " + P(insp));
        return "t";
    };
    e.inspectorSetRange = [](void* insp, int, int) {
        Reached("inspectorSetRange " + P(insp));
        // The library's own entry answers 0 instead, so a test about that behaviour has to put the
        // library's entry back first.
        return 5;
    };
    e.inspectorGetRangeIndex = [](void* insp) {
        Reached("inspectorGetRangeIndex " + P(insp));
        return 5;
    };
    e.inspectorGetSourcePos = [](void* insp) {
        Reached("inspectorGetSourcePos " + P(insp));
        return CodePos{1, 2, 3};
    };
    e.inspectorSetDisplayOptions = [](void* insp, unsigned options) -> unsigned {
        Reached("inspectorSetDisplayOptions " + P(insp) + " " + N(options));
        return 5;
    };
    e.inspectorGetBaseCount = [](void* insp) {
        Reached("inspectorGetBaseCount " + P(insp));
        return 5;
    };
    e.inspectorGetBaseInfo = [](void* insp, unsigned index, char**, unsigned*, unsigned*, unsigned*, unsigned*,
                                unsigned*, unsigned*) {
        Reached("inspectorGetBaseInfo " + P(insp) + " " + N(index));
        // The default of this slot is 1 and not 0, so the 5 remains distinguishable from it.
        return 5;
    };
    return e;
}

// Fixture for tests that bind an evaluator to the recording engine. The engine, the process state
// and the client table are globals, so they are set afresh before each test and put back after it;
// otherwise a failed test would leak its mode or its table into the next one.
class EvaluatorObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        cores = CoreFixture{};
        evaluatorEngine = RecordingEngine();
        processState = ProcessState{};
        evalClientOps = nullptr;
    }
    void TearDown() override {
        // The order matters: destruct calls the engine's deleteProcess, so the mode must be
        // harmless again and the recording engine still installed. With the library's engine in
        // place, the made-up context address would reach real code.
        cores.mode = CoreMode::Answer;
        if (evaluator) evaluator->destruct();
        evaluatorEngine = kLibraryEvaluatorEngine;
        evalClientOps = nullptr;
        processState = ProcessState{};
        flag_excpt_raised = 0;
    }
    // Binds the fixture's kernel and then clears both logs, so a test sees only what happens after
    // the handshake and the making of the context. The result may be null and is checked by the
    // tests. It is kept in the fixture so that TearDown destroys it; an evaluator bound directly
    // must be destroyed by the test.
    DbEval32* Bind(unsigned isConstEval = 0) {
        evaluator = DbEval32InitProc(&kernel, isConstEval);
        cores.calls.clear();
        kernel.log.clear();
        return evaluator;
    }
    // Matches whole log lines, arguments included. It is used here for entries without arguments,
    // such as initEvaluate; a call like "getFileCount 3" would have to be given with its number.
    int Count(const std::string& call) const {
        int n = 0;
        for (const std::string& c : cores.calls) n += c == call;
        return n;
    }

    FakeKernel kernel;
    DbEval32* evaluator = nullptr;
};

TEST(EvaluatorVersions, MajorsMustMatchAndTheClientBeAtLeastAsNew) {
    // The major stays in its place in the upper bits and is not shifted down: 0x6ABCD splits into
    // 0x60000 and 0xABCD.
    EXPECT_EQ(DbEval32Major(0x6ABCDu), 0x60000u);
    EXPECT_EQ(DbEval32Minor(0x6ABCDu), 0xABCDu);
    struct Case {
        // With equal majors the client's minor must not be lower than ours: 2 against 1 is
        // refused, 1 against 2 accepted. The last row has a client minor of 0xFFFF, far above
        // ours, and is still refused, because its major is 0x50000.
        std::uint32_t ours, theirs;
        bool ok;
    } cases[] = {
        {0x60002, 0x60001, false}, {0x60001, 0x60002, true},  {0x60000, 0x60000, true},
        {0x60000, 0x70000, false}, {0x60000, 0x50000, false}, {0x60001, 0x5FFFF, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DbEval32VersionCheck(c.ours, c.theirs), c.ok) << std::hex << c.ours << " " << c.theirs;
    // Every value tried with major 0x60000 passes, from minor 0 to 0xFFFF, and the neighbours on
    // both sides fail. 0x5FFFF is just one below the lowest accepted value.
    for (std::uint32_t v : {0x60000u, 0x60005u, 0x6FFFFu}) EXPECT_TRUE(DbEval32ClientVersionOk(v)) << std::hex << v;
    for (std::uint32_t v : {0x50000u, 0x70000u, 0x5FFFFu, 0u})
        EXPECT_FALSE(DbEval32ClientVersionOk(v)) << std::hex << v;
}

TEST_F(EvaluatorObjectTest, AClientOfAnotherMajorIsRefusedWithoutAnyOtherCall) {
    struct Case {
        unsigned version;
        bool bound;
    } cases[] = {{0x60000, true}, {0x60005, true}, {0x6FFFF, true}, {0x50000, false}, {0x70000, false}};
    for (const Case& c : cases) {
        cores.calls.clear();
        kernel.log.clear();
        kernel.clientVersion = c.version;
        DbEval32* e = DbEval32InitProc(&kernel, 1);
        EXPECT_EQ(e != nullptr, c.bound) << std::hex << c.version;
        // The whole log is compared, so binding may ask the kernel for its version once and for
        // nothing else, whether the client is accepted or not.
        EXPECT_EQ(kernel.log, std::vector<std::string>{"version"}) << std::hex << c.version;
        if (!e) {
            EXPECT_TRUE(cores.calls.empty()) << "no context is made for a refused client";
            continue;
        }
        // The 1 is the second argument of DbEval32InitProc, handed on as the flags of the new
        // context.
        EXPECT_EQ(cores.calls, std::vector<std::string>{"newProcess 1"});
        EXPECT_EQ(e->version(), 0x60000u);
        EXPECT_EQ(e->evaluatorContext(), cores.newContext);
        EXPECT_EQ(evalClientOps, &kernel) << "binding installs the client's table";
        // Destroyed inside the loop because the fixture's own pointer was never set, so TearDown
        // would not do it.
        e->destruct();
    }
}

TEST_F(EvaluatorObjectTest, NoContextNoEvaluatorAndNoTableLeftBehind) {
    // The version is accepted here, so it is the null context that makes the binding fail. The
    // table must then be withdrawn, or the global would go on pointing at a kernel without an
    // evaluator.
    cores.newContext = nullptr;
    EXPECT_EQ(DbEval32InitProc(&kernel, 0), nullptr);
    EXPECT_EQ(evalClientOps, nullptr);
    // A context whose making faults is no context either.
    cores.mode = CoreMode::Fault;
    // The recording entry ignores the mode, so a faulting one takes its place. The fault has to be
    // caught inside the binding and answered with null.
    evaluatorEngine.newProcess = [](unsigned) -> void* {
        FakeKernel::Fault();
        return cores.newContext;
    };
    EXPECT_EQ(DbEval32InitProc(&kernel, 0), nullptr);
    // A flag left set would make a later guard or caller see a fault that has already been dealt
    // with.
    EXPECT_EQ(flag_excpt_raised, 0);
}

TEST_F(EvaluatorObjectTest, TheSlotsWithNothingToDoTouchNeitherCallbacksNorOutputs) {
    ASSERT_NE(Bind(), nullptr);
    // Ranges are the library's own answer, whatever the inspector.
    evaluatorEngine.inspectorSetRange = kLibraryEvaluatorEngine.inspectorSetRange;
    evaluatorEngine.inspectorGetRangeIndex = kLibraryEvaluatorEngine.inspectorGetRangeIndex;
    // Static because the callbacks are lambdas without captures. It is zeroed on its own line,
    // since the initializer of a static runs only once even if the test is repeated in one
    // process.
    static int callbackCalls = 0;
    callbackCalls = 0;
    char buf[8];
    // A known pattern in the whole buffer, without a terminator. The comparison at the end passes
    // the length explicitly, so a single changed byte or an added terminator shows.
    std::memset(buf, 'q', sizeof buf);
    char name[] = "Sym";
    EXPECT_EQ(evaluator->findStaticSymAddress(1, name), ADDRESS{0});
    EXPECT_EQ(evaluator->getScopes(CodePos{1, 2, 3}, 0, 0, nullptr,
                                   [](dbeval32::DebugScope*, void*) { return ++callbackCalls; }),
              0);
    dbeval32::DebugScope scope{3, 4};
    EXPECT_EQ(evaluator->getVariableInfo(
                  &scope, 0, 0, 0, nullptr,
                  [](char*, char*, char*, ADDRESS, dbeval32::symStgClass, int, void*) { return ++callbackCalls; }),
              0);
    EXPECT_EQ(evaluator->getLinkName(0x401000, buf, sizeof buf), 0);
    EXPECT_EQ(evaluator->InspectSetRange(reinterpret_cast<void*>(std::uintptr_t{0x77}), 3, 4), 0);
    EXPECT_EQ(evaluator->InspectRangeIndex(reinterpret_cast<void*>(std::uintptr_t{0x77})), 0);
    EXPECT_EQ(callbackCalls, 0);
    EXPECT_EQ(std::string(buf, sizeof buf), "qqqqqqqq");
    // Nothing but the opening of the evaluation state reached the engine.
    for (const std::string& c : cores.calls) EXPECT_EQ(c, "initEvaluate");
}

// One row per slot with an engine entry: how to call it, what its entry was asked, its answer when
// the entry completes and its default when the entry is cut short.
struct SlotCase {
    const char* name;
    std::function<std::int64_t(DbEval32*)> call;
    std::string reached;  // the first entry call the slot makes (after initEvaluate)
    // Results of different types are folded into one integer, so one comparison serves all rows. A
    // slot without a result gives 0 in both fields, and for such a row only the logged call tells
    // whether it worked.
    std::int64_t answer;
    std::int64_t preset;
};

// Folds a position into decimal places: 1, 2, 3 gives 10203, and a position of zeros gives 0, the
// default the rows expect. Distinct positions stay distinct only while line and table number are
// below 100.
std::int64_t Code(CodePos c) { return c.file_index * 10000 + c.line_no * 100 + c.symtab_no; }
// Keeps null apart from empty text: null gives 0, an empty string 1, "err" 4 and "file" 5.
std::int64_t Text(const char* s) { return s ? static_cast<std::int64_t>(std::strlen(s)) + 1 : 0; }

void* const kInsp = reinterpret_cast<void*>(std::uintptr_t{0x77});
const std::string kI = P(kInsp);
// Arrays and not literals, because the slots take pointers to non-const characters.
char kExpr[] = "X";
char kValue[] = "v";
// These are globals because their addresses are printed into the expected strings while the
// lambdas pass the same addresses later. With locals of SlotCases the addresses would no longer be
// valid when a row runs.
ADDRESS lastAddr = 0;
dbeval32::ObjInfo* noSections[1] = {nullptr};
int symError = 0;
char* symPath = nullptr;
void* block = nullptr;

std::vector<SlotCase> SlotCases() {
    // Built on each call and not once at start-up, because the last row prints cores.newContext,
    // which SetUp resets. The rows depend on no earlier row: those that read a global back set it
    // first.
    return {
        {"addSymTab",
         [](DbEval32* e) {
             // The base 0x400000 appears as 4194304 in the expected text. Cut short, this slot
             // answers -3, so zero would not be recognised as its failure.
             return e->addSymTab("m.dll", 0, noSections, &lastAddr, 0x400000, nullptr, &symError, 9, 4, 5);
         },
         "addSymTab m.dll 0 " + P(noSections) + " " + P(&lastAddr) + " 4194304 0 " + P(&symError) + " 9 4 5", 7, -3},
        {"delSymTab",
         [](DbEval32* e) {
             // The second argument, 8, is missing from the expected call: the slot does not hand
             // it to the engine.
             e->delSymTab(3, 8);
             return 0;
         },
         "delSymTab 3", 0, 0},
        {"symTabPath",
         [](DbEval32* e) {
             e->symTabPath(3, &symPath);
             return 0;
         },
         "getSymTabPath 3 " + P(&symPath), 0, 0},
        {"findLineCode",
         [](DbEval32* e) {
             // The entry answers 2, and the row expects 1 from the slot.
             return e->findLineCode(CodePos{1, 2, 3}, &lastAddr);
         },
         "findLineCode 1.2.3 " + P(&lastAddr), 1, 0},
        {"findLineCodes",
         [](DbEval32* e) {
             return e->findLineCodes(CodePos{1, 2, 3}, nullptr);
         },
         "findLineCodes 1.2.3", 5, 0},
        {"getSrcLines",
         [](DbEval32* e) {
             return e->getSrcLines(CodePos{1, 2, 3}, nullptr);
         },
         "getSrcLines 1.2.3", 5, 0},
        {"findSourceLine", [](DbEval32* e) { return Code(e->findSourceLine(0x1234, nullptr, nullptr)); },
         "findSourceLine 4660 1", 10203, 0},
        {"getFileCnt", [](DbEval32* e) { return e->getFileCnt(3); }, "getFileCount 3", 5, 0},
        {"getFileName", [](DbEval32* e) { return Text(e->getFileName(3, 4)); }, "getFileName 3 4", 5, 0},
        {"setFileName",
         [](DbEval32* e) {
             e->setFileName(3, 4, kValue);
             return 0;
         },
         "setFileName 3 4 v", 0, 0},
        {"getFileIndex", [](DbEval32* e) { return e->getFileIndex(3, kValue); }, "getFileIndex 3 v", 5, -1},
        {"getCompUnitCnt", [](DbEval32* e) { return e->getCompUnitCnt(3); }, "getCompUnitCnt 3", 5, 0},
        {"getCompUnitNames", [](DbEval32* e) { return e->getCompUnitNames(3, 1, nullptr); }, "getCompUnitNames 3 1", 5,
         0},
        {"getFuncEntryPoints", [](DbEval32* e) { return e->getFuncEntryPoints(3, nullptr); }, "getFuncEntryPoints 3", 5,
         0},
        {"getCodeRanges", [](DbEval32* e) { return e->getCodeRanges(3, nullptr); }, "getCodeRanges 3", 5, 0},
        {"getCodePosRanges", [](DbEval32* e) { return e->getCodePosRanges(0x1234, 6, nullptr); },
         "getCodePosRanges 4660 6 1", 5, 0},
        {"getNearestSymName", [](DbEval32* e) { return e->getNearestSymName(0x1234, nullptr, 6); },
         "getNearestSymName 4660 6", 5, 0},
        {"getFunctionAddress", [](DbEval32* e) { return static_cast<std::int64_t>(e->getFunctionAddress(0x1234)); },
         "getFunctionAddress 4660", 5, 0},
        {"isClassDerived", [](DbEval32* e) { return e->isClassDerived(kExpr, kValue); }, "isClassDerived X v", 2, 0},
        {"modify", [](DbEval32* e) { return e->modify(kValue, nullptr, 6); }, "modify v 6 depth 1", 5, 0},
        {"evalCondition", [](DbEval32* e) { return e->evalCondition(kExpr, nullptr, 6); }, "evalCondition X 6", -1, 0},
        {"getCallCount", [](DbEval32* e) { return static_cast<std::int64_t>(e->getCallCount()); }, "getCallCount", 5,
         0},
        {"getCallHeader", [](DbEval32* e) { return e->getCallHeader(2, nullptr, 6, nullptr, 1); },
         "getCallHeaderEx 2 6 1", 5, 0},
        {"getCallPos", [](DbEval32* e) { return Code(e->getCallPos(2, nullptr, nullptr, nullptr)); }, "getCallPos 2",
         10203, 0},
        {"newBlock",
         [](DbEval32* e) {
             // Starts as a non-null address, so the expected 0 after a failure proves that the
             // slot itself clears the output when no inspector could be made. On success the same
             // variable holds 0x77.
             block = &block;
             e->newBlock(&block, 0);
             return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(block));
         },
         "inspectorCreate", 0x77, 0},
        {"disposeBlock",
         [](DbEval32* e) {
             block = kInsp;
             e->disposeBlock(&block);
             // The handle is 0x77 after success and after failure alike: the slot destroys the
             // block but leaves the caller's variable as it was, so the caller must not use it
             // again.
             return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(block));
         },
         "inspectorDestroy " + kI, 0x77, 0x77},
        {"inspect",
         [](DbEval32* e) {
             // The final 9 does not appear in the expected call, so the slot drops it. In
             // inspectLocals below, the 9 in the same place is handed on as the frame.
             return e->inspect(kExpr, kInsp, CodePos{1, 2, 3}, 9);
         },
         "inspectorInspect " + kI + " X 1.2.3", 5, 0},
        {"inspectLocals",
         [](DbEval32* e) {
             return e->inspectLocals(kInsp, CodePos{1, 2, 3}, 9);
         },
         "inspectorInspectLocals " + kI + " 1.2.3 9", 5, 0},
        {"refreshInspector", [](DbEval32* e) { return e->refreshInspector(kInsp); }, "inspectorRefresh " + kI, 5, 0},
        {"deleteInspector",
         [](DbEval32* e) {
             e->deleteInspector(kInsp);
             return 0;
         },
         "inspectorDelete " + kI, 0, 0},
        {"verifyInspect", [](DbEval32* e) { return e->verifyInspect(kInsp); }, "inspectorVerify " + kI, 5, 0},
        {"subInspect", [](DbEval32* e) { return e->subInspect(kInsp, &block, 8, 4); },
         "inspectorSubInspect " + kI + " 4 " + P(&block), 5, 0},
        {"changeInspectValue", [](DbEval32* e) { return e->changeInspectValue(kInsp, 4, kValue); },
         "inspectorModifyItem " + kI + " 4 v", 5, 0},
        {"changePropertyValue", [](DbEval32* e) { return e->changePropertyValue(kInsp, 4, kValue); },
         "inspectorModifyProperty " + kI + " 4 v", 5, 0},
        {"inspectErrStr", [](DbEval32* e) { return Text(e->inspectErrStr(kInsp)); }, "inspectorGetErrorString", 4, 1},
        {"getInspectorMember",
         [](DbEval32* e) { return e->getInspectorMember(kInsp, 4, nullptr, nullptr, nullptr, nullptr, nullptr); },
         "inspectorGetItem " + kI + " 4", 5, 0},
        {"getInspectorProperty",
         [](DbEval32* e) { return e->getInspectorProperty(kInsp, 4, nullptr, nullptr, nullptr, nullptr); },
         "inspectorGetProperty " + kI + " 4", 5, 0},
        {"getInspectorMethod",
         [](DbEval32* e) {
             // Set to 1 beforehand so that three outcomes can be told apart: untouched stays 1,
             // the entry's own write would be 99, and the slot's write is 0.
             lastAddr = 1;
             int r = e->getInspectorMethod(kInsp, 4, nullptr, nullptr, nullptr, &lastAddr, nullptr);
             // Packs the answer and the address into one number. A completed call gives 5 * 1000 +
             // 0 = 5000, so the slot zeroes the address after the entry has written 99. A call cut
             // short gives 0 * 1000 + 1 = 1, so the address is then left alone.
             return static_cast<std::int64_t>(r) * 1000 + static_cast<std::int64_t>(lastAddr);
         },
         "inspectorGetMethod " + kI + " 4", 5000, 1},
        {"InspectFlags", [](DbEval32* e) { return static_cast<std::int64_t>(e->InspectFlags(kInsp)); },
         "inspectorGetFlags " + kI, 5, 0},
        {"InspectKind", [](DbEval32* e) { return static_cast<std::int64_t>(e->InspectKind(kInsp)); },
         "inspectorGetKind " + kI, 1, 3},
        {"InspectMemberCount", [](DbEval32* e) { return e->InspectMemberCount(kInsp); }, "inspectorGetNofField " + kI,
         5, 0},
        {"InspectPropertyCount", [](DbEval32* e) { return e->InspectPropertyCount(kInsp); },
         "inspectorGetNofProperty " + kI, 5, 0},
        {"InspectMethodCount", [](DbEval32* e) { return e->InspectMethodCount(kInsp); }, "inspectorGetNofMethod " + kI,
         5, 0},
        {"InspectTitleLine", [](DbEval32* e) { return Text(e->InspectTitleLine(kInsp)); },
         "inspectorGetTitleLine " + kI, 2, 0},
        {"InspectTypeName", [](DbEval32* e) { return Text(e->InspectTypeName(kInsp)); }, "inspectorGetTypeName " + kI,
         2, 0},
        {"InspectAddress", [](DbEval32* e) { return Text(e->InspectAddress(kInsp)); }, "inspectorGetAddress " + kI, 2,
         0},
        {"InspectValue", [](DbEval32* e) { return Text(e->InspectValue(kInsp)); }, "inspectorGetValue " + kI, 2, 0},
        {"InspectOriginalString", [](DbEval32* e) { return Text(e->InspectOriginalString(kInsp)); },
         "inspectorGetOriginalString " + kI, 2, 0},
        {"InspectSetRange", [](DbEval32* e) { return e->InspectSetRange(kInsp, 1, 2); }, "inspectorSetRange " + kI, 5,
         0},
        {"InspectRangeIndex", [](DbEval32* e) { return e->InspectRangeIndex(kInsp); }, "inspectorGetRangeIndex " + kI,
         5, 0},
        {"InspectObjectSourcePos", [](DbEval32* e) { return Code(e->InspectObjectSourcePos(kInsp)); },
         "inspectorGetSourcePos " + kI, 10203, 0},
        {"InspectDisplayFlags", [](DbEval32* e) { return static_cast<std::int64_t>(e->InspectDisplayFlags(kInsp, 6)); },
         "inspectorSetDisplayOptions " + kI + " 6", 5, 0},
        {"InspectGetBaseCount", [](DbEval32* e) { return e->InspectGetBaseCount(kInsp); },
         "inspectorGetBaseCount " + kI, 5, 0},
        {"InspectGetBaseInfo",
         [](DbEval32* e) {
             return e->InspectGetBaseInfo(kInsp, 4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         "inspectorGetBaseInfo " + kI + " 4", 5, 1},
        {"startProcess",
         [](DbEval32* e) {
             e->startProcess();
             return 0;
         },
         "startProcess", 0, 0},
        {"setEvaluatorContext", [](DbEval32* e) { return e->setEvaluatorContext(); },
         "switchToProcess " + P(cores.newContext), 0, 0},
    };
}

TEST_F(EvaluatorObjectTest, EverySlotPassesItsArgumentsOnAndAnswersItsEntry) {
    ASSERT_NE(Bind(), nullptr);
    for (const SlotCase& c : SlotCases()) {
        // Cleared for each row so that the first logged call belongs to this slot.
        cores.calls.clear();
        std::int64_t got = c.call(evaluator);
        EXPECT_EQ(got, c.answer) << c.name;
        // The opening of the evaluation state is filtered out because it depends on the order of
        // the rows: it is logged only by the first slot that opens the state, and later ones find
        // it open.
        std::vector<std::string> reached;
        for (const std::string& s : cores.calls)
            if (s != "initEvaluate") reached.push_back(s);
        ASSERT_FALSE(reached.empty()) << c.name;
        EXPECT_EQ(reached.front(), c.reached) << c.name;
        EXPECT_EQ(processState.apiDepth, 0) << c.name;
    }
}

TEST_F(EvaluatorObjectTest, AFatalErrorOrAFaultInAnyEntryGivesTheSlotsDefault) {
    ASSERT_NE(Bind(), nullptr);
    for (CoreMode mode : {CoreMode::Fatal, CoreMode::Fault}) {
        for (const SlotCase& c : SlotCases()) {
            // The evaluation state is open, so the slot's own entry is the one that fails.
            cores.mode = CoreMode::Answer;
            // Any slot that opens the state would serve. Without it the failure could strike
            // initEvaluate, and the first logged call would not be the one the row names.
            evaluator->getCallCount();
            cores.calls.clear();
            cores.mode = mode;
            // The number of traps in force before the call. A guard that is left through an error
            // must remove its own trap, or a later error would unwind to a frame that has already
            // returned.
            int traps = UnwindDepth();
            std::int64_t got = c.call(evaluator);
            cores.mode = CoreMode::Answer;
            const char* how = mode == CoreMode::Fatal ? "fatal" : "fault";
            EXPECT_EQ(got, c.preset) << c.name << " " << how;
            ASSERT_FALSE(cores.calls.empty()) << c.name << " " << how;
            EXPECT_EQ(cores.calls.front(), c.reached) << c.name << " " << how;
            EXPECT_EQ(flag_excpt_raised, 0) << c.name << " " << how;
            // The depth must be lowered on the error path as well; were it to stay at 1,
            // CallFunction would accept debuggee calls outside an evaluation.
            EXPECT_EQ(processState.apiDepth, 0) << c.name << " " << how;
            EXPECT_EQ(UnwindDepth(), traps) << c.name << " " << how;
        }
    }
    // Still usable afterwards.
    EXPECT_EQ(evaluator->getFileCnt(1), 5);
}

TEST_F(EvaluatorObjectTest, EvaluateHandsAllElevenArgumentsOnAtDepthOneAndLeavesDepthZero) {
    ASSERT_NE(Bind(), nullptr);
    char result[16];
    char type[16];
    int canModify = 0, size = 0;
    ADDRESS addr = 0;
    char options[] = "o";
    // The successful pass comes first, so any opening of the evaluation state is done before the
    // two failing passes, and the failure meets evaluateEx itself.
    for (CoreMode mode : {CoreMode::Answer, CoreMode::Fatal, CoreMode::Fault}) {
        cores.calls.clear();
        cores.mode = mode;
        int r = evaluator->evaluate(kExpr, result, sizeof result, &canModify, 1, CodePos{4, 5, 6}, options, &addr,
                                    &size, type, sizeof type);
        cores.mode = CoreMode::Answer;
        EXPECT_EQ(r, mode == CoreMode::Answer ? 5 : 0);
        ASSERT_FALSE(cores.calls.empty());
        // Looks at the last call, since an opening may be logged before it. The text ends in depth
        // 1, read inside the entry, while the check after it sees zero again.
        EXPECT_EQ(cores.calls.back(), "evaluateEx X " + P(result) + " 16 " + P(&canModify) + " 1 4.5.6 " + P(options) +
                                          " " + P(&addr) + " " + P(&size) + " " + P(type) + " 16 depth 1");
        EXPECT_EQ(processState.apiDepth, 0);
        EXPECT_EQ(flag_excpt_raised, 0);
    }
}

TEST_F(EvaluatorObjectTest, TheEvaluationStateOpensOnceAndAgainAfterAThreadChangeOrReset) {
    ASSERT_NE(Bind(), nullptr);
    char value[] = "1";
    evaluator->getFileCnt(1);
    EXPECT_EQ(Count("initEvaluate"), 0) << "a slot that does not open leaves the state closed";
    // One of these two calls opens the state and the other finds it open, so together they log a
    // single initEvaluate.
    evaluator->evalCondition(value, nullptr, 0);
    evaluator->getCallCount();
    EXPECT_EQ(Count("initEvaluate"), 1);
    // The same thread: the state stays open.
    evaluator->setEvaluatorContext();
    EXPECT_EQ(Count("doneEvaluate"), 0);
    // Another thread number makes the next setEvaluatorContext close the state, because what was
    // opened belonged to the previous thread. It is not reopened at once: the second initEvaluate
    // comes only with the next slot that needs it.
    kernel.evalThread = 2;
    evaluator->setEvaluatorContext();
    EXPECT_EQ(Count("doneEvaluate"), 1);
    evaluator->getCallCount();
    EXPECT_EQ(Count("initEvaluate"), 2);
    evaluator->resetEvalInit();
    evaluator->resetEvalInit();
    EXPECT_EQ(Count("doneEvaluate"), 2) << "a closed state is not closed again";
    // An opening cut short is tried again by the next slot.
    cores.calls.clear();
    cores.mode = CoreMode::Fault;
    // The fault strikes initEvaluate, so the state must not count as open and the slot's own entry
    // is not reached. The repeated call opens again and completes, which gives two initEvaluate
    // but only one getCallCount.
    evaluator->getCallCount();
    cores.mode = CoreMode::Answer;
    evaluator->getCallCount();
    EXPECT_EQ(Count("initEvaluate"), 2);
    EXPECT_EQ(Count("getCallCount"), 1);
}

TEST_F(EvaluatorObjectTest, TerminateDropsTheContextAndDestructLeavesNoTable) {
    ASSERT_NE(Bind(), nullptr);
    FakeKernel other;
    // There is one client table for the whole library, so binding a second evaluator redirects the
    // first one's callbacks to the second kernel as well.
    DbEval32* second = DbEval32InitProc(&other, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(evalClientOps, &other);
    cores.calls.clear();
    second->terminateProcess();
    // The order is part of the check: the process is finished before its context is deleted.
    EXPECT_EQ(cores.calls, (std::vector<std::string>{"doneProcess", "deleteProcess " + P(cores.newContext)}));
    EXPECT_EQ(second->evaluatorContext(), nullptr);
    cores.calls.clear();
    second->destruct();
    EXPECT_TRUE(cores.calls.empty()) << "no context is left to delete";
    EXPECT_EQ(evalClientOps, nullptr) << "the table is the library's, not the object's";
    // Destroying the second evaluator cleared the shared table, so the first one has to install
    // its kernel again before it is used.
    evaluator->setCallBacks(&kernel);
    cores.calls.clear();
    evaluator->destruct();
    // Cleared so that TearDown does not destroy the same object a second time.
    evaluator = nullptr;
    EXPECT_EQ(cores.calls, std::vector<std::string>{"deleteProcess " + P(cores.newContext)});
    EXPECT_EQ(evalClientOps, nullptr);
}

// Collects a directory list by calling GetDir until it answers null. The cursor must start as null
// and belongs to one walk, so each call here begins again at the head of the list.
std::vector<std::string> Dirs(int list) {
    std::vector<std::string> out;
    void* cursor = nullptr;
    while (const char* d = GetDir(list, &cursor)) out.emplace_back(d);
    return out;
}

TEST_F(EvaluatorObjectTest, ASearchPathJoinsTheUnitAndDebugListsOnceAndIsKept) {
    ASSERT_NE(Bind(), nullptr);
    // The directory lists are global and the fixture does not reset them, so they are cleared here
    // and again at the end.
    ClearDirsState();
    // The text lies at offset 4 of the packed record.
    alignas(8) unsigned char raw[16] = {};
    char text[] = "a;b;a";
    char* at = text;
    // Copied bytewise because offset 4 is not aligned for an 8-byte pointer, and a direct store
    // through a cast could be invalid. The bytes before it stay zero.
    std::memcpy(raw + 4, &at, sizeof at);
    evaluator->setOption(reinterpret_cast<dbeval32::EvaluatorOption*>(raw));
    // The text names a twice, yet each of the three lists holds two entries, a before b: a
    // repeated directory is entered once and the first position is kept. List 2 is checked to stay
    // empty.
    for (int list : {5, 1, 6}) {
        std::vector<std::string> dirs = Dirs(list);
        ASSERT_EQ(dirs.size(), 2u) << list;
        EXPECT_EQ(dirs[0][0], 'a') << list;
        EXPECT_EQ(dirs[1][0], 'b') << list;
    }
    EXPECT_TRUE(Dirs(2).empty());
    ASSERT_NE(GetDBKSearchPath(), nullptr);
    EXPECT_STREQ(GetDBKSearchPath(), "a;b;a");
    // The caller's text may change or go away after setOption returns, so the kept path must not
    // be the same pointer.
    EXPECT_NE(GetDBKSearchPath(), static_cast<const char*>(text)) << "a copy of its own";

    // Source paths change nothing; an empty search path drops the copy.
    dbeval32::EvaluatorOption src{};
    src.kind = EOK_SRC_PATH;
    char other[] = "c";
    src.srcPath = other;
    evaluator->setOption(&src);
    EXPECT_STREQ(GetDBKSearchPath(), "a;b;a");
    EXPECT_EQ(Dirs(5).size(), 2u);
    dbeval32::EvaluatorOption empty{};
    char nothing[] = "";
    empty.searchPath = nothing;
    // An empty text is not stored as an empty path: the getter answers null afterwards, which
    // callers have to expect.
    evaluator->setOption(&empty);
    EXPECT_EQ(GetDBKSearchPath(), nullptr);
    ClearDirsState();
}

// ---- the callback bridge

class EvaluatorBridgeTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The kernel is a member and is destroyed with the fixture, so the global pointer to it
        // must be dropped first.
        evalClientOps = nullptr;
        processState = ProcessState{};
        flag_excpt_raised = 0;
    }
    FakeKernel kernel;
};

TEST_F(EvaluatorBridgeTest, AShortTransferFailsAndNoTableLeavesTheBufferAlone) {
    // The unreadable range starts three bytes after the address used below. Eight bytes from
    // 0x10000 run into it and the transfer answers 1; three bytes end just before it and answer 0.
    // Without a table the answer is -1, so a short transfer and a missing kernel can be told
    // apart.
    kernel.unreadable.push_back({0x10003, 0x10100});
    std::uint8_t buf[8];
    std::memset(buf, 0xEE, sizeof buf);
    evalClientOps = &kernel;
    EXPECT_EQ(UserMemGet(buf, 0x10000, 8), 1);
    EXPECT_EQ(UserMemGet(buf, 0x10000, 3), 0);
    EXPECT_EQ(UserMemPut(0x10000, buf, 8), 1);
    evalClientOps = nullptr;
    // Filled again because the earlier reads may have changed the buffer, which would make the
    // check for untouched bytes meaningless.
    std::memset(buf, 0xEE, sizeof buf);
    EXPECT_EQ(UserMemGet(buf, 0x10000, 8), -1);
    for (std::uint8_t b : buf) EXPECT_EQ(b, 0xEE);
    EXPECT_EQ(StartFuncCall(), ADDRESS{0});
    EXPECT_EQ(getEvalThreadID(), 0);
    EXPECT_EQ(setCurrentThread(3), 0);
}

TEST_F(EvaluatorBridgeTest, ALogLineIsPrefixedAndCutToFitItsBuffer) {
    evalClientOps = &kernel;
    std::string longText(600, 'x');
    dbkODS("%s", longText.c_str());
    dbkODS("n=%d", 42);
    ASSERT_EQ(kernel.odsLines.size(), 2u);
    // The prefix "EV-ODS " takes 7 of the 511 characters, so 504 of the 600 letters survive. An
    // overlong line is shortened and still sent.
    EXPECT_EQ(kernel.odsLines[0].size(), 511u);
    EXPECT_EQ(kernel.odsLines[0].rfind("EV-ODS xxx", 0), 0u);
    EXPECT_EQ(kernel.odsLines[1], "EV-ODS n=42");
    evalClientOps = nullptr;
    dbkODS("%s", "dropped");
    // The count is still two: a line logged without a table is lost and not kept for later.
    EXPECT_EQ(kernel.odsLines.size(), 2u);
}

TEST_F(EvaluatorBridgeTest, ADebuggeeCallRunsOnlyInsideAnEvaluationAndIsContained) {
    evalClientOps = &kernel;
    // The depth is what marks a running evaluation. At zero the call is refused before the kernel
    // is asked, which the missing log line for 0x401000, 4198400 in decimal, confirms.
    processState.apiDepth = 0;
    EXPECT_EQ(CallFunction(0x401000), 0);
    EXPECT_EQ(kernel.Count("callFunction 4198400"), 0) << "no debuggee code outside an evaluation";

    processState.apiDepth = 1;
    struct Case {
        bool faults, throws;
        // In the last two rows the kernel would answer 1, but the call faults or throws, so the
        // result has to be 0. The caller therefore cannot tell a contained fault from a call that
        // the kernel itself reported as failed.
        int answer, expected;
    } cases[] = {{false, false, 1, 1}, {false, false, 0, 0}, {true, false, 1, 0}, {false, true, 1, 0}};
    for (const Case& c : cases) {
        kernel.callFaults = c.faults;
        kernel.callThrows = c.throws;
        kernel.callAnswer = c.answer;
        kernel.log.clear();
        int traps = UnwindDepth();
        EXPECT_EQ(CallFunction(0x401000), c.expected) << c.faults << c.throws << c.answer;
        EXPECT_EQ(kernel.log, std::vector<std::string>{"callFunction 4198400"});
        EXPECT_EQ(flag_excpt_raised, 0);
        EXPECT_EQ(UnwindDepth(), traps) << "the caller's trap is in force again";
    }
    evalClientOps = nullptr;
    // The depth is still 1 here, so this zero comes from the missing table and not from the check
    // of the depth.
    EXPECT_EQ(CallFunction(0x401000), 0);
}

// A fault inside a guarded debuggee call nested in a slot: the inner guard takes it, the slot
// completes with the call's failure.
TEST_F(EvaluatorBridgeTest, AFaultInTheHostsCallStaysInsideTheCall) {
    static FakeKernel* host = nullptr;
    host = &kernel;
    kernel.callFaults = true;
    evaluatorEngine = kLibraryEvaluatorEngine;
    // The made-up context 1 is also the reason for replacing deleteProcess: the library's own
    // entry would be given an address with no context behind it.
    evaluatorEngine.newProcess = [](unsigned) -> void* { return reinterpret_cast<void*>(std::uintptr_t{1}); };
    evaluatorEngine.deleteProcess = [](void*) {};
    evaluatorEngine.initEvaluate = []() -> std::int32_t { return 0; };
    evaluatorEngine.doneEvaluate = [] {};
    // Adding 10 separates the outcomes: 11 would be a successful call, 10 a call that failed while
    // the entry still completed, and 0 the slot's default if the fault had reached the outer
    // guard. The test sets no depth itself, since the modify slot raises it to 1 and so lets
    // CallFunction through.
    evaluatorEngine.modify = [](char*, char*, unsigned) { return 10 + CallFunction(0x401000); };
    DbEval32* e = DbEval32InitProc(&kernel, 0);
    ASSERT_NE(e, nullptr);
    char v[] = "1";
    EXPECT_EQ(e->modify(v, nullptr, 0), 10);
    EXPECT_EQ(host->Count("callFunction 4198400"), 1);
    // Destroyed before the engine is restored, so that the replaced deleteProcess receives the
    // made-up context. This fixture's TearDown does not restore the engine, so the test has to do
    // it.
    e->destruct();
    evaluatorEngine = kLibraryEvaluatorEngine;
}

}  // namespace evaluator_object_test
