// The evaluator object a debugger kernel binds through DbEval32InitProc: every operation of the
// contract runs in one frame that synchronises the debuggee's registers, opens the evaluation
// state on first need, counts the operations that may run debuggee code and contains every fault
// with the operation's default result.
#pragma once

#include <cstdint>

#include "evaluator_client.h"

// Version words: the major number in the high half, the minor in the low.
std::uint32_t DbEval32Major(std::uint32_t v);
std::uint32_t DbEval32Minor(std::uint32_t v);
// Equal majors and theirs at least as new as ours.
bool DbEval32VersionCheck(std::uint32_t ours, std::uint32_t theirs);
// Any client from 6.0 to 6.0xFFFF.
bool DbEval32ClientVersionOk(std::uint32_t v);

// The last non-empty search path a host set, or null.
const char* GetDBKSearchPath();

class IDbEval32 final : public dbeval32::DbEval32 {
public:
    using ADDRESS = dbeval32::ADDRESS;
    using DbEval32ClntOps = dbeval32::DbEval32ClntOps;
    using EvaluatorOption = dbeval32::EvaluatorOption;
    using ObjInfo = dbeval32::ObjInfo;
    using DebugScope = dbeval32::DebugScope;
    using symStgClass = dbeval32::symStgClass;

    IDbEval32(DbEval32ClntOps* callBacks, unsigned isConstEval);

    void setCallBacks(DbEval32ClntOps* ops) override;
    unsigned version() override;
    void setOption(EvaluatorOption* opt) override;
    void getOption(EvaluatorOption* opt) override;
    void destruct() override;
    void resetEvalInit() override;
    void startProcess() override;
    void terminateProcess() override;
    int addSymTab(const char* modulePath, unsigned sectionCount, ObjInfo** sections, ADDRESS* entryPoint,
                  ADDRESS imageBase, void* unused, int* error, ADDRESS unused2, int, unsigned long) override;
    void delSymTab(int stab, int flag) override;
    void symTabPath(int stab, char** path) override;
    int findLineCode(CodePos pos, ADDRESS* addr) override;
    int findLineCodes(CodePos pos, int (*cb)(ADDRESS addr)) override;
    int getSrcLines(CodePos pos, int (*cb)(unsigned line)) override;
    CodePos findSourceLine(ADDRESS addr, ADDRESS* lineStart, int* lineLength) override;
    int getFileCnt(int stab) override;
    const char* getFileName(int stab, unsigned index) override;
    void setFileName(int stab, unsigned index, char* name) override;
    int getFileIndex(int stab, char* name) override;
    int getCompUnitCnt(int stab) override;
    int getCompUnitNames(int stab, int flag, int (*cb)(char*, int, int, int)) override;
    int getFuncEntryPoints(int stab, int (*cb)(char* name, ADDRESS addr, unsigned long, unsigned long)) override;
    int getCodeRanges(int stab, int (*cb)(ADDRESS addr, int)) override;
    int getCodePosRanges(ADDRESS addr, int n, int (*cb)(CodePos, ADDRESS)) override;
    int getNearestSymName(ADDRESS addr, char* buf, int len) override;
    ADDRESS findStaticSymAddress(int, char*) override;
    ADDRESS getFunctionAddress(ADDRESS addr) override;
    int getScopes(CodePos, int, int, void*, int (*cb)(DebugScope*, void*)) override;
    int getVariableInfo(DebugScope*, int, int, int, void*,
                        int (*cb)(char*, char*, char*, ADDRESS, symStgClass, int, void*)) override;
    int getLinkName(ADDRESS addr, char* buf, int bufSize) override;
    int setEvaluatorContext() override;
    void* evaluatorContext() override;
    int isClassDerived(char* parentClass, char* childClass) override;
    int evaluate(char* expStr, char* resultStr, unsigned resultStrSize, int* canModify, int sideEffectsAllowed,
                 CodePos cp, void* optionsStr, ADDRESS* resultAddr, int* resultSize, char* typeStr,
                 unsigned typeStrSize) override;
    int modify(char* valueStr, char* resultStr, unsigned resultStrSize) override;
    int evalCondition(char* expStr, char* errStr, unsigned errSize) override;
    unsigned getCallCount() override;
    int getCallHeader(unsigned idx, char* hdr, unsigned hdrSize, ADDRESS* retAddr, int qualify) override;
    CodePos getCallPos(unsigned idx, CodePos* start, CodePos* end, int* frameNo) override;
    void newBlock(void** insp, unsigned size) override;
    void disposeBlock(void** insp) override;
    int inspect(char* expr, void* insp, CodePos pos, int frame) override;
    int inspectLocals(void* insp, CodePos pos, int frame) override;
    int refreshInspector(void* insp) override;
    void deleteInspector(void* insp) override;
    int verifyInspect(void* insp) override;
    int subInspect(void* parent, void* child, int selector, unsigned index) override;
    int changeInspectValue(void* insp, unsigned index, char* value) override;
    int changePropertyValue(void* insp, unsigned index, char* value) override;
    const char* inspectErrStr(void* insp) override;
    int getInspectorMember(void* insp, unsigned index, char** name, char** type, char** value, ADDRESS* addr,
                           unsigned* flags) override;
    int getInspectorProperty(void* insp, unsigned index, char** name, char** type, char** value,
                             unsigned* flags) override;
    int getInspectorMethod(void* insp, unsigned index, char** name, char** type, char** value, ADDRESS* addr,
                           unsigned* flags) override;
    unsigned InspectFlags(void* insp) override;
    unsigned InspectKind(void* insp) override;
    int InspectMemberCount(void* insp) override;
    int InspectPropertyCount(void* insp) override;
    int InspectMethodCount(void* insp) override;
    const char* InspectTitleLine(void* insp) override;
    const char* InspectTypeName(void* insp) override;
    const char* InspectAddress(void* insp) override;
    const char* InspectValue(void* insp) override;
    const char* InspectOriginalString(void* insp) override;
    int InspectSetRange(void* insp, int start, int count) override;
    int InspectRangeIndex(void* insp) override;
    CodePos InspectObjectSourcePos(void* insp) override;
    unsigned InspectDisplayFlags(void* insp, unsigned options) override;
    int InspectGetBaseCount(void* insp) override;
    int InspectGetBaseInfo(void* insp, unsigned index, char** name, unsigned* memberStart, unsigned* memberCount,
                           unsigned* methodStart, unsigned* methodCount, unsigned* propertyStart,
                           unsigned* propertyCount) override;
    void exprToIl(char*, int, int, unsigned char*, int, unsigned char*, int, char*, int, int, int*, int*, int*, int*,
                  char**) override;
    void modifyExprToIl(char*, char*, unsigned char*, int, char*, int, int, int*, int*) override;

    // 1 while the evaluation state is open.
    std::int32_t evalInitDone = 0;
    // The process context; null when it could not be made or after terminateProcess.
    void* context = nullptr;
    // The host's evaluation thread when the state was last opened.
    std::int32_t evalThreadId = 0;

private:
    ~IDbEval32() = default;

    // The frame's steps, as each operation asks for them.
    enum : unsigned {
        kLock = 1,
        kRegisters = 2,
        kGuard = 4,
        kOpen = 8,
        kDepth = 16,
        kFull = kLock | kRegisters | kGuard,
    };
    template <class R, class Core>
    R Run(unsigned steps, R preset, Core core);
    template <class Core>
    void RunVoid(unsigned steps, Core core);

    void checkEvalInit();
    void resetEvalInitCore();
    int setEvaluatorContextCore();
    void setOptionCore(EvaluatorOption* opt);

    // The library takes no lock: one caller at a time is the hosts' rule.
    void SetupLockProcs() {}
    void CleanupLockProcs() {}
    void LockAPI() {}
    void UnlockAPI() {}
};

extern "C" dbeval32::DbEval32* DBEVAL32_STDCALL DbEval32InitProc(dbeval32::DbEval32ClntOps* callBacks,
                                                                 unsigned isConstEval);
