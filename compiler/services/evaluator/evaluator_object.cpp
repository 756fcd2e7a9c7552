// Each operation presets its default, runs its core inside the frame and answers the default when
// a fatal error or a processor fault cut the core short; outputs written before that stay written.

#include "evaluator_object.h"

#include <cstdlib>
#include <cstring>

#include "diagnostics.h"
#include "dir_search.h"
#include "evaluator_engine.h"
#include "evaluator_fault_guard.h"
#include "host_callbacks.h"
#include "process_state.h"
#include "register_cache.h"

namespace {

// The directory lists a search path joins: the two unit lists and the debug-source list.
constexpr int kSearchPathUnitList = 5;
constexpr int kSearchPathUnitListToo = 1;
constexpr int kSearchPathDebugList = 6;

char* dbkSearchPath = nullptr;

// Runs f under the fault guard and a trap of its own; false when either ended it.
template <class F>
bool RunContained(F& f) {
    auto trapped = [&f] {
        UnwindProtect(
            [](void* arg) {
                (*static_cast<F*>(arg))();
                return 0;
            },
            &f);
    };
    bool completed = false;
    auto body = [&] {
        trapped();
        completed = true;
    };
    RunFaultGuarded(body);
    return completed;
}

}  // namespace

std::uint32_t DbEval32Major(std::uint32_t v) { return v & 0xFFFF0000u; }

std::uint32_t DbEval32Minor(std::uint32_t v) { return v & 0xFFFFu; }

bool DbEval32VersionCheck(std::uint32_t ours, std::uint32_t theirs) {
    return DbEval32Major(ours) == DbEval32Major(theirs) && DbEval32Minor(theirs) >= DbEval32Minor(ours);
}

bool DbEval32ClientVersionOk(std::uint32_t v) { return DbEval32VersionCheck(dbeval32::DbEval32Version, v); }

const char* GetDBKSearchPath() { return dbkSearchPath; }

template <class R, class Core>
R IDbEval32::Run(unsigned steps, R preset, Core core) {
    if (steps & kLock) LockAPI();
    if (steps & kRegisters) InvalidateRegs();
    const std::int32_t depth = processState.apiDepth;
    R result = preset;
    auto inner = [this, steps, &core, &result] {
        if (steps & kOpen) checkEvalInit();
        if (steps & kDepth) ++processState.apiDepth;
        result = core();
    };
    if (steps & kGuard) {
        RunContained(inner);
    } else {
        UnwindProtect(
            [](void* arg) {
                (*static_cast<decltype(inner)*>(arg))();
                return 0;
            },
            &inner);
    }
    flag_excpt_raised = 0;
    if (steps & kRegisters) {
        // The kernel's setRegisters is contained like every other callback.
        auto write = [] { WriteRegs(); };
        RunContained(write);
        flag_excpt_raised = 0;
    }
    if (steps & kLock) UnlockAPI();
    if (steps & kDepth) processState.apiDepth = depth;
    return result;
}

template <class Core>
void IDbEval32::RunVoid(unsigned steps, Core core) {
    Run(steps, 0, [&core] {
        core();
        return 0;
    });
}

IDbEval32::IDbEval32(DbEval32ClntOps* callBacks, unsigned isConstEval) {
    evalInitDone = 0;
    IDbEval32::setCallBacks(callBacks);
    SetupLockProcs();
    LockAPI();
    auto make = [this, isConstEval] { context = evaluatorEngine.newProcess(isConstEval); };
    RunContained(make);
    flag_excpt_raised = 0;
    UnlockAPI();
}

void IDbEval32::checkEvalInit() {
    if (evalInitDone != 0) return;
    evaluatorEngine.initEvaluate();
    evalInitDone = 1;
    if (evalClientOps) evalThreadId = evalClientOps->getEvalThreadID();
}

void IDbEval32::resetEvalInitCore() {
    if (evalInitDone == 1) {
        auto done = [] { evaluatorEngine.doneEvaluate(); };
        RunContained(done);
        flag_excpt_raised = 0;
    }
    evalInitDone = 0;
}

int IDbEval32::setEvaluatorContextCore() {
    if (evalClientOps && evalClientOps->getEvalThreadID() != evalThreadId) resetEvalInitCore();
    evaluatorEngine.switchToProcess(context);
    return 0;
}

void IDbEval32::setOptionCore(EvaluatorOption* opt) {
    if (!opt || opt->kind != EOK_SEARCH_PATH) return;
    const char* text = opt->searchPath;
    if (text) {
        NewDirs(kSearchPathUnitList, text);
        NewDirs(kSearchPathUnitListToo, text);
        NewDirs(kSearchPathDebugList, text);
    }
    std::free(dbkSearchPath);
    dbkSearchPath = nullptr;
    if (text && *text) {
        std::size_t n = std::strlen(text) + 1;
        dbkSearchPath = static_cast<char*>(std::malloc(n));
        if (dbkSearchPath) std::memcpy(dbkSearchPath, text, n);
    }
}

void IDbEval32::setCallBacks(DbEval32ClntOps* ops) { evalClientOps = ops; }

unsigned IDbEval32::version() { return dbeval32::DbEval32Version; }

void IDbEval32::setOption(EvaluatorOption* opt) {
    RunVoid(kLock | kGuard, [this, opt] { setOptionCore(opt); });
}

void IDbEval32::getOption(EvaluatorOption*) {}

void IDbEval32::destruct() {
    LockAPI();
    auto drop = [this] {
        if (context) {
            evaluatorEngine.deleteProcess(context);
            context = nullptr;
        }
    };
    RunContained(drop);
    flag_excpt_raised = 0;
    // Through the table: the callback pointer is the library's, so no object keeps one.
    static_cast<dbeval32::DbEval32*>(this)->setCallBacks(nullptr);
    UnlockAPI();
    CleanupLockProcs();
    delete this;
}

// The host only ever holds the lock-only operation's result; a fault is contained all the same.
void IDbEval32::resetEvalInit() {
    RunVoid(kLock | kGuard, [this] { resetEvalInitCore(); });
}

void IDbEval32::startProcess() {
    RunVoid(kLock | kGuard, [] { evaluatorEngine.startProcess(); });
}

void IDbEval32::terminateProcess() {
    RunVoid(kLock | kGuard, [this] {
        evaluatorEngine.doneProcess();
        evaluatorEngine.deleteProcess(context);
        context = nullptr;
    });
}

int IDbEval32::addSymTab(const char* modulePath, unsigned sectionCount, ObjInfo** sections, ADDRESS* entryPoint,
                         ADDRESS imageBase, void* unused, int* error, ADDRESS unused2, int a, unsigned long b) {
    return Run(kFull, -3, [=] {
        return evaluatorEngine.addSymTab(modulePath, sectionCount, sections, entryPoint, imageBase, unused, error,
                                         unused2, a, b);
    });
}

void IDbEval32::delSymTab(int stab, int) {
    RunVoid(kFull, [stab] { evaluatorEngine.delSymTab(stab); });
}

void IDbEval32::symTabPath(int stab, char** path) {
    RunVoid(kGuard, [=] { evaluatorEngine.getSymTabPath(stab, path); });
}

int IDbEval32::findLineCode(CodePos pos, ADDRESS* addr) {
    return Run(kFull, 0, [=] { return evaluatorEngine.findLineCode(pos, addr) == 2 ? 1 : 0; });
}

int IDbEval32::findLineCodes(CodePos pos, int (*cb)(ADDRESS addr)) {
    return Run(kFull, 0, [=] { return evaluatorEngine.findLineCodes(pos, cb); });
}

int IDbEval32::getSrcLines(CodePos pos, int (*cb)(unsigned line)) {
    return Run(kFull, 0, [=] { return evaluatorEngine.getSrcLines(pos, cb); });
}

CodePos IDbEval32::findSourceLine(ADDRESS addr, ADDRESS* lineStart, int* lineLength) {
    return Run(kFull, CodePos{}, [=] { return evaluatorEngine.findSourceLine(addr, lineStart, lineLength, 1); });
}

int IDbEval32::getFileCnt(int stab) {
    return Run(kFull, 0, [=] { return evaluatorEngine.getFileCount(stab); });
}

const char* IDbEval32::getFileName(int stab, unsigned index) {
    return Run(kFull, static_cast<const char*>(nullptr), [=] { return evaluatorEngine.getFileName(stab, index); });
}

void IDbEval32::setFileName(int stab, unsigned index, char* name) {
    RunVoid(kFull, [=] { evaluatorEngine.setFileName(stab, index, name); });
}

int IDbEval32::getFileIndex(int stab, char* name) {
    return Run(kFull, -1, [=] { return evaluatorEngine.getFileIndex(stab, name); });
}

int IDbEval32::getCompUnitCnt(int stab) {
    return Run(kFull, 0, [=] { return evaluatorEngine.getCompUnitCnt(stab); });
}

int IDbEval32::getCompUnitNames(int stab, int flag, int (*cb)(char*, int, int, int)) {
    return Run(kFull, 0, [=] { return evaluatorEngine.getCompUnitNames(stab, flag, cb); });
}

int IDbEval32::getFuncEntryPoints(int stab, int (*cb)(char* name, ADDRESS addr, unsigned long, unsigned long)) {
    return Run(kFull, 0, [=] { return evaluatorEngine.getFuncEntryPoints(stab, cb); });
}

int IDbEval32::getCodeRanges(int stab, int (*cb)(ADDRESS addr, int)) {
    return Run(kFull, 0, [=] { return evaluatorEngine.getCodeRanges(stab, cb); });
}

int IDbEval32::getCodePosRanges(ADDRESS addr, int n, int (*cb)(CodePos, ADDRESS)) {
    return Run(kFull, 0, [=] { return evaluatorEngine.getCodePosRanges(addr, n, cb, 1); });
}

int IDbEval32::getNearestSymName(ADDRESS addr, char* buf, int len) {
    return Run(kFull | kOpen, 0, [=] { return evaluatorEngine.getNearestSymName(addr, buf, len); });
}

IDbEval32::ADDRESS IDbEval32::findStaticSymAddress(int, char*) {
    return Run(kFull, ADDRESS{0}, [] { return ADDRESS{0}; });
}

// Without the common frame, but a fault is contained all the same.
IDbEval32::ADDRESS IDbEval32::getFunctionAddress(ADDRESS addr) {
    return Run(kGuard, ADDRESS{0}, [addr] { return evaluatorEngine.getFunctionAddress(addr); });
}

int IDbEval32::getScopes(CodePos, int, int, void*, int (*)(DebugScope*, void*)) {
    return Run(kFull | kOpen, 0, [] { return 0; });
}

int IDbEval32::getVariableInfo(DebugScope*, int, int, int, void*,
                               int (*)(char*, char*, char*, ADDRESS, symStgClass, int, void*)) {
    return Run(kFull | kOpen, 0, [] { return 0; });
}

int IDbEval32::getLinkName(ADDRESS, char*, int) {
    return Run(kFull | kOpen, 0, [] { return 0; });
}

int IDbEval32::setEvaluatorContext() {
    return Run(kLock | kGuard, 0, [this] { return setEvaluatorContextCore(); });
}

void* IDbEval32::evaluatorContext() { return context; }

int IDbEval32::isClassDerived(char* parentClass, char* childClass) {
    return Run(kFull, 0, [=] { return evaluatorEngine.isClassDerived(parentClass, childClass); });
}

int IDbEval32::evaluate(char* expStr, char* resultStr, unsigned resultStrSize, int* canModify, int sideEffectsAllowed,
                        CodePos cp, void* optionsStr, ADDRESS* resultAddr, int* resultSize, char* typeStr,
                        unsigned typeStrSize) {
    return Run(kFull | kOpen | kDepth, 0, [=] {
        return evaluatorEngine.evaluateEx(expStr, resultStr, resultStrSize, canModify, sideEffectsAllowed, cp,
                                          optionsStr, resultAddr, resultSize, typeStr, typeStrSize);
    });
}

int IDbEval32::modify(char* valueStr, char* resultStr, unsigned resultStrSize) {
    return Run(kFull | kOpen | kDepth, 0, [=] { return evaluatorEngine.modify(valueStr, resultStr, resultStrSize); });
}

int IDbEval32::evalCondition(char* expStr, char* errStr, unsigned errSize) {
    return Run(kFull | kOpen | kDepth, 0, [=] { return evaluatorEngine.evalCondition(expStr, errStr, errSize); });
}

unsigned IDbEval32::getCallCount() {
    return Run(kFull | kOpen, 0u, [] { return evaluatorEngine.getCallCount(); });
}

int IDbEval32::getCallHeader(unsigned idx, char* hdr, unsigned hdrSize, ADDRESS* retAddr, int qualify) {
    return Run(kFull | kOpen, 0, [=] { return evaluatorEngine.getCallHeaderEx(idx, hdr, hdrSize, retAddr, qualify); });
}

CodePos IDbEval32::getCallPos(unsigned idx, CodePos* start, CodePos* end, int* frameNo) {
    CodePos pos = Run(kFull | kOpen, CodePos{}, [=] { return evaluatorEngine.getCallPos(idx, start, end, frameNo); });
    return pos;
}

void IDbEval32::newBlock(void** insp, unsigned) {
    if (insp) *insp = nullptr;
    RunVoid(kFull, [insp] {
        void* made = evaluatorEngine.inspectorCreate();
        if (insp) *insp = made;
    });
}

void IDbEval32::disposeBlock(void** insp) {
    RunVoid(kFull, [insp] { evaluatorEngine.inspectorDestroy(insp ? *insp : nullptr); });
}

int IDbEval32::inspect(char* expr, void* insp, CodePos pos, int) {
    return Run(kFull | kOpen | kDepth, 0, [=] { return evaluatorEngine.inspectorInspect(insp, expr, pos); });
}

int IDbEval32::inspectLocals(void* insp, CodePos pos, int frame) {
    return Run(kFull | kOpen | kDepth, 0, [=] { return evaluatorEngine.inspectorInspectLocals(insp, pos, frame); });
}

int IDbEval32::refreshInspector(void* insp) {
    return Run(kFull | kOpen | kDepth, 0, [=] { return evaluatorEngine.inspectorRefresh(insp); });
}

void IDbEval32::deleteInspector(void* insp) {
    RunVoid(kFull | kOpen, [insp] { evaluatorEngine.inspectorDelete(insp); });
}

int IDbEval32::verifyInspect(void* insp) {
    return Run(kFull | kOpen, 0, [=] { return evaluatorEngine.inspectorVerify(insp); });
}

int IDbEval32::subInspect(void* parent, void* child, int, unsigned index) {
    return Run(kFull | kOpen | kDepth, 0, [=] { return evaluatorEngine.inspectorSubInspect(parent, index, child); });
}

int IDbEval32::changeInspectValue(void* insp, unsigned index, char* value) {
    return Run(kFull | kOpen | kDepth, 0, [=] { return evaluatorEngine.inspectorModifyItem(insp, index, value); });
}

int IDbEval32::changePropertyValue(void* insp, unsigned index, char* value) {
    return Run(kFull | kOpen | kDepth, 0, [=] { return evaluatorEngine.inspectorModifyProperty(insp, index, value); });
}

// A lock-only operation, contained all the same.
const char* IDbEval32::inspectErrStr(void*) {
    return Run(kLock | kGuard, static_cast<const char*>(""), [] { return evaluatorEngine.inspectorGetErrorString(); });
}

int IDbEval32::getInspectorMember(void* insp, unsigned index, char** name, char** type, char** value, ADDRESS* addr,
                                  unsigned* flags) {
    return Run(kFull | kOpen | kDepth, 0,
               [=] { return evaluatorEngine.inspectorGetItem(insp, index, name, type, value, addr, flags); });
}

int IDbEval32::getInspectorProperty(void* insp, unsigned index, char** name, char** type, char** value,
                                    unsigned* flags) {
    return Run(kFull | kOpen | kDepth, 0,
               [=] { return evaluatorEngine.inspectorGetProperty(insp, index, name, type, value, flags); });
}

int IDbEval32::getInspectorMethod(void* insp, unsigned index, char** name, char** type, char** value, ADDRESS* addr,
                                  unsigned* flags) {
    return Run(kFull | kOpen, 0, [=] {
        int r = evaluatorEngine.inspectorGetMethod(insp, index, name, type, value, addr, flags);
        if (addr) *addr = 0;
        return r;
    });
}

unsigned IDbEval32::InspectFlags(void* insp) {
    return Run(kFull, 0u, [=] { return evaluatorEngine.inspectorGetFlags(insp); });
}

unsigned IDbEval32::InspectKind(void* insp) {
    return Run(kFull, 3u, [=] { return evaluatorEngine.inspectorGetKind(insp); });
}

int IDbEval32::InspectMemberCount(void* insp) {
    return Run(kFull, 0, [=] { return evaluatorEngine.inspectorGetNofField(insp); });
}

int IDbEval32::InspectPropertyCount(void* insp) {
    return Run(kFull, 0, [=] { return evaluatorEngine.inspectorGetNofProperty(insp); });
}

int IDbEval32::InspectMethodCount(void* insp) {
    return Run(kFull, 0, [=] { return evaluatorEngine.inspectorGetNofMethod(insp); });
}

const char* IDbEval32::InspectTitleLine(void* insp) {
    return Run(kFull, static_cast<const char*>(nullptr), [=] { return evaluatorEngine.inspectorGetTitleLine(insp); });
}

const char* IDbEval32::InspectTypeName(void* insp) {
    return Run(kFull, static_cast<const char*>(nullptr), [=] { return evaluatorEngine.inspectorGetTypeName(insp); });
}

const char* IDbEval32::InspectAddress(void* insp) {
    return Run(kFull, static_cast<const char*>(nullptr), [=] { return evaluatorEngine.inspectorGetAddress(insp); });
}

const char* IDbEval32::InspectValue(void* insp) {
    return Run(kFull, static_cast<const char*>(nullptr), [=] { return evaluatorEngine.inspectorGetValue(insp); });
}

const char* IDbEval32::InspectOriginalString(void* insp) {
    return Run(kFull, static_cast<const char*>(nullptr),
               [=] { return evaluatorEngine.inspectorGetOriginalString(insp); });
}

int IDbEval32::InspectSetRange(void* insp, int start, int count) {
    return Run(kFull, 0, [=] { return evaluatorEngine.inspectorSetRange(insp, start, count); });
}

int IDbEval32::InspectRangeIndex(void* insp) {
    return Run(kFull, 0, [=] { return evaluatorEngine.inspectorGetRangeIndex(insp); });
}

CodePos IDbEval32::InspectObjectSourcePos(void* insp) {
    return Run(kFull, CodePos{}, [=] { return evaluatorEngine.inspectorGetSourcePos(insp); });
}

unsigned IDbEval32::InspectDisplayFlags(void* insp, unsigned options) {
    return Run(kFull, 0u, [=] { return evaluatorEngine.inspectorSetDisplayOptions(insp, options); });
}

int IDbEval32::InspectGetBaseCount(void* insp) {
    return Run(kFull, 0, [=] { return evaluatorEngine.inspectorGetBaseCount(insp); });
}

int IDbEval32::InspectGetBaseInfo(void* insp, unsigned index, char** name, unsigned* memberStart, unsigned* memberCount,
                                  unsigned* methodStart, unsigned* methodCount, unsigned* propertyStart,
                                  unsigned* propertyCount) {
    return Run(kFull | kOpen, 1, [=] {
        return evaluatorEngine.inspectorGetBaseInfo(insp, index, name, memberStart, memberCount, methodStart,
                                                    methodCount, propertyStart, propertyCount);
    });
}

void IDbEval32::exprToIl(char*, int, int, unsigned char*, int, unsigned char*, int, char*, int, int, int*, int*, int*,
                         int*, char**) {
    RunVoid(kFull | kOpen | kDepth, [] {});
}

void IDbEval32::modifyExprToIl(char*, char*, unsigned char*, int, char*, int, int, int*, int*) {
    RunVoid(kFull | kOpen | kDepth, [] {});
}

extern "C" dbeval32::DbEval32* DBEVAL32_STDCALL DbEval32InitProc(dbeval32::DbEval32ClntOps* callBacks,
                                                                 unsigned isConstEval) {
    if (!callBacks) return nullptr;
    unsigned clientVersion = callBacks->version();
#ifdef QX_TARGET_X86
    if (clientVersion - 0x60000u >= 0x10000u) return nullptr;
#else
    if (!DbEval32ClientVersionOk(clientVersion)) return nullptr;
#endif
    auto* evaluator = new IDbEval32(callBacks, isConstEval);
    if (!evaluator->evaluatorContext()) {
        evaluator->destruct();
        return nullptr;
    }
    return evaluator;
}
