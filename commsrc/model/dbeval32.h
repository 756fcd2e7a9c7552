// The contract between a debugger kernel and the compiler library's expression evaluator: the
// entry point, the evaluator object's and the host's callback virtual tables in slot order, and
// the records that cross between them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DbkRecords.h"
#include "DbkRegs.h"

// The entry is a standard call in the x86 build; other targets have one convention.
#if defined(_WIN32) && !defined(_WIN64) && defined(__GNUC__)
#define DBEVAL32_STDCALL __attribute__((stdcall))
#elif defined(_WIN32) && !defined(_WIN64)
#define DBEVAL32_STDCALL __stdcall
#else
#define DBEVAL32_STDCALL
#endif

// The contract's names live in their own namespace: the kernel's model has an ADDRESS and an
// ObjInfo of its own.
namespace dbeval32 {

// The root kernel's form of the contract (32-bit addresses, the 32-bit register block and a
// callback table that ends after notifyTempVarSig) is the default; a 64-bit host or library
// defines DBEVAL32_X64 for the 64-bit form.
#ifdef DBEVAL32_X64
using ADDRESS = uint64_t;
#else
using ADDRESS = uint32_t;
#endif

using STabIndx = int32_t;
struct _EXCEPTION_RECORD;
using exceptRecordPtr = _EXCEPTION_RECORD*;

constexpr uint32_t DbEval32Version = 0x60000u;

// A section of a loaded module, as addSymTab receives it.
struct ObjInfo {
    void* base;
    uint32_t len;
    int32_t isText;
    void* objTab;
};

// An option the host sets: packed so that the text lies at offset 4 in both forms (the kernel's
// own record of the same name puts it at 8 in a 64-bit build).
#pragma pack(push, 4)
struct EvaluatorOption {
    EvaluatorOptionKind_t kind;
    union {
        char* searchPath;
        char* srcPath;
    };
};
#pragma pack(pop)
static_assert(offsetof(EvaluatorOption, searchPath) == 4);
static_assert(sizeof(EvaluatorOption) == 4 + sizeof(char*));

struct DebugScope {
    int32_t identCnt;
    int32_t scopeFlags;
};

enum symStgClass : int32_t {
    symStg_NONE = 0,
};

// A function-table entry, relative to the module's image base.
struct RunFunc {
    uint32_t start;
    uint32_t end;
    uint32_t unwindInfo;
};
static_assert(sizeof(RunFunc) == 12);

#ifdef DBEVAL32_X64
#pragma pack(push, 1)
struct REGISTERS {
    regs64 r64;
};
#pragma pack(pop)
static_assert(sizeof(REGISTERS) == 676);
static_assert(offsetof(REGISTERS, r64.rip) == 128 && offsetof(REGISTERS, r64.fsa64) == 164);
#else
// The 32-bit register block, copied whole to and from the thread context.
struct REGISTERS {
    regs32 r32;
};
static_assert(sizeof(REGISTERS) == 176);
#endif

// The host's side: the callbacks through which the evaluator reaches the debuggee. No virtual
// destructor: the evaluator only ever calls through the table. A callback must not throw: the
// evaluator contains processor faults in its callbacks, but no exception may cross its frames.
class DbEval32ClntOps {
public:
    typedef int (*expCmpFunc)(const char*, const char*);

    virtual unsigned version() = 0;
    virtual void getRegisters(REGISTERS* regsArg) = 0;
    virtual void setRegisters(REGISTERS* rSource) = 0;
    virtual int setCurrentThread(int thread) = 0;
    virtual unsigned setDebugMem(ADDRESS addr, void* buf, unsigned nb) = 0;
    virtual unsigned getDebugMem(ADDRESS addr, void* buf, unsigned nb) = 0;
    virtual ADDRESS startFuncCall() = 0;
    virtual void doneFuncCall() = 0;
    virtual int callFunction(ADDRESS addr) = 0;
    virtual void terminateEval() = 0;
    virtual ADDRESS reserveStackSpace(unsigned size) = 0;
    virtual void releaseStackSpace(ADDRESS addr) = 0;
    virtual int getEvalThreadID() = 0;
    virtual exceptRecordPtr getExceptionRecord() = 0;
    virtual void dbkODS(char* text) = 0;
    virtual unsigned getNamedExports(STabIndx tab) = 0;
    virtual ADDRESS getNamedExportItem(STabIndx tab, unsigned index, const char** name) = 0;
    virtual ADDRESS getExportAddress(STabIndx tab, const char* name, expCmpFunc cmp) = 0;
    virtual const char* getExportName(STabIndx tab, ADDRESS addr) = 0;
    virtual ADDRESS lookupSymbolAddress(STabIndx tab, const char* name, STabIndx* foundIn) = 0;
    virtual void mkStringLit(char*, int, unsigned*) = 0;
    virtual void mkTypeRef(char*, char*, char*, unsigned*) = 0;
    virtual void mkMemberRef(char*, char*, char*, char*, unsigned char*, int, unsigned*) = 0;
    virtual void notifyTempVarSig(int, unsigned char*, int) = 0;
#ifdef DBEVAL32_X64
    virtual int getRuntimeInfo(ADDRESS queryAddr, ADDRESS* rfAddrPtr, ADDRESS* rfBasePtr, RunFunc* rfPtr) = 0;
    virtual void* getProcessHandle() = 0;
    virtual ADDRESS clangEv_startFuncCall(ADDRESS) = 0;
    virtual void clangEv_doneFuncCall() = 0;
    virtual int clangEv_callFunction(ADDRESS) = 0;
#endif

protected:
    ~DbEval32ClntOps() = default;
};

// The evaluator object made by the library; ended with destruct, never deleted by the host.
class DbEval32 {
public:
    virtual void setCallBacks(DbEval32ClntOps* ops) = 0;
    virtual unsigned version() = 0;
    virtual void setOption(EvaluatorOption* opt) = 0;
    virtual void getOption(EvaluatorOption* opt) = 0;
    virtual void destruct() = 0;
    virtual void resetEvalInit() = 0;
    virtual void startProcess() = 0;
    virtual void terminateProcess() = 0;
    virtual int addSymTab(const char* modulePath, unsigned sectionCount, ObjInfo** sections, ADDRESS* entryPoint,
                          ADDRESS imageBase, void* unused, int* error, ADDRESS unused2, int, unsigned long) = 0;
    virtual void delSymTab(int stab, int flag) = 0;
    virtual void symTabPath(int stab, char** path) = 0;
    virtual int findLineCode(CodePos pos, ADDRESS* addr) = 0;
    virtual int findLineCodes(CodePos pos, int (*cb)(ADDRESS addr)) = 0;
    virtual int getSrcLines(CodePos pos, int (*cb)(unsigned line)) = 0;
    virtual CodePos findSourceLine(ADDRESS addr, ADDRESS* lineStart, int* lineLength) = 0;
    virtual int getFileCnt(int stab) = 0;
    virtual const char* getFileName(int stab, unsigned index) = 0;
    virtual void setFileName(int stab, unsigned index, char* name) = 0;
    virtual int getFileIndex(int stab, char* name) = 0;
    virtual int getCompUnitCnt(int stab) = 0;
    virtual int getCompUnitNames(int stab, int flag, int (*cb)(char*, int, int, int)) = 0;
    virtual int getFuncEntryPoints(int stab, int (*cb)(char* name, ADDRESS addr, unsigned long, unsigned long)) = 0;
    virtual int getCodeRanges(int stab, int (*cb)(ADDRESS addr, int)) = 0;
    virtual int getCodePosRanges(ADDRESS addr, int, int (*cb)(CodePos, ADDRESS)) = 0;
    virtual int getNearestSymName(ADDRESS addr, char* buf, int len) = 0;
    virtual ADDRESS findStaticSymAddress(int, char*) = 0;
    virtual ADDRESS getFunctionAddress(ADDRESS) = 0;
    virtual int getScopes(CodePos, int, int, void*, int (*cb)(DebugScope*, void*)) = 0;
    virtual int getVariableInfo(DebugScope*, int, int, int, void*,
                                int (*cb)(char*, char*, char*, ADDRESS, symStgClass, int, void*)) = 0;
    virtual int getLinkName(ADDRESS addr, char* buf, int bufSize) = 0;
    virtual int setEvaluatorContext() = 0;
    virtual void* evaluatorContext() = 0;
    virtual int isClassDerived(char* parentClass, char* childClass) = 0;
    virtual int evaluate(char* expStr, char* resultStr, unsigned resultStrSize, int* canModify, int sideEffectsAllowed,
                         CodePos cp, void* optionsStr, ADDRESS* resultAddr, int* resultSize, char* typeStr,
                         unsigned typeStrSize) = 0;
    virtual int modify(char* valueStr, char* resultStr, unsigned resultStrSize) = 0;
    virtual int evalCondition(char* expStr, char* errStr, unsigned errSize) = 0;
    virtual unsigned getCallCount() = 0;
    virtual int getCallHeader(unsigned idx, char* hdr, unsigned hdrSize, ADDRESS* retAddr, int qualify) = 0;
    virtual CodePos getCallPos(unsigned idx, CodePos* start, CodePos* end, int* frameNo) = 0;
    virtual void newBlock(void** insp, unsigned size) = 0;
    virtual void disposeBlock(void** insp) = 0;
    virtual int inspect(char* expr, void* insp, CodePos pos, int frame) = 0;
    virtual int inspectLocals(void* insp, CodePos pos, int frame) = 0;
    virtual int refreshInspector(void* insp) = 0;
    virtual void deleteInspector(void* insp) = 0;
    virtual int verifyInspect(void* insp) = 0;
    virtual int subInspect(void* parent, void* child, int selector, unsigned index) = 0;
    virtual int changeInspectValue(void* insp, unsigned index, char* value) = 0;
    virtual int changePropertyValue(void* insp, unsigned index, char* value) = 0;
    virtual const char* inspectErrStr(void* insp) = 0;
    virtual int getInspectorMember(void* insp, unsigned index, char** name, char** type, char** value, ADDRESS* addr,
                                   unsigned* flags) = 0;
    virtual int getInspectorProperty(void* insp, unsigned index, char** name, char** type, char** value,
                                     unsigned* flags) = 0;
    virtual int getInspectorMethod(void* insp, unsigned index, char** name, char** type, char** value, ADDRESS* addr,
                                   unsigned* flags) = 0;
    virtual unsigned InspectFlags(void* insp) = 0;
    virtual unsigned InspectKind(void* insp) = 0;
    virtual int InspectMemberCount(void* insp) = 0;
    virtual int InspectPropertyCount(void* insp) = 0;
    virtual int InspectMethodCount(void* insp) = 0;
    virtual const char* InspectTitleLine(void* insp) = 0;
    virtual const char* InspectTypeName(void* insp) = 0;
    virtual const char* InspectAddress(void* insp) = 0;
    virtual const char* InspectValue(void* insp) = 0;
    virtual const char* InspectOriginalString(void* insp) = 0;
    virtual int InspectSetRange(void* insp, int start, int count) = 0;
    virtual int InspectRangeIndex(void* insp) = 0;
    virtual CodePos InspectObjectSourcePos(void* insp) = 0;
    virtual unsigned InspectDisplayFlags(void* insp, unsigned options) = 0;
    virtual int InspectGetBaseCount(void* insp) = 0;
    virtual int InspectGetBaseInfo(void* insp, unsigned index, char** name, unsigned* memberStart,
                                   unsigned* memberCount, unsigned* methodStart, unsigned* methodCount,
                                   unsigned* propertyStart, unsigned* propertyCount) = 0;
    virtual void exprToIl(char*, int, int, unsigned char*, int, unsigned char*, int, char*, int, int, int*, int*, int*,
                          int*, char**) = 0;
    virtual void modifyExprToIl(char*, char*, unsigned char*, int, char*, int, int, int*, int*) = 0;

protected:
    ~DbEval32() = default;
};

}  // namespace dbeval32

// The library's one export, by this undecorated name.
using DbEval32InitProc_t = dbeval32::DbEval32*(DBEVAL32_STDCALL*)(dbeval32::DbEval32ClntOps* ops, unsigned isConstEval);
#define DBEVAL32_INIT_PROC_NAME "DbEval32InitProc"
