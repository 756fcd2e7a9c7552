// The older (version 5, 0x50000-0x50002) form of the evaluator contract: the evaluator's table
// with its operations at their old slots and the host's callback table of that form. A kernel
// binds such a library through its adapter; the enumeration callbacks of an x86 version-5
// evaluator are called with their arguments pushed first to last, the callee removing them.
#pragma once

#include <cstdint>

#include "dbeval32.h"

namespace dbeval32 {

constexpr uint32_t DbEval32V5ClntVersion = 0x50002u;

// The host's callbacks as a version-5 evaluator calls them.
class DbEval32V5ClntOps {
public:
    typedef int (*expCmpFunc)(const char*, const char*);

    virtual int reserved0() = 0;
    virtual void reserved1() = 0;
    virtual void reserved2() = 0;
    virtual unsigned version() = 0;
    // The registers in a buffer of the host's, valid until the next call.
    virtual REGISTERS* getRegisters() = 0;
    virtual void getRegistersInto(REGISTERS* regsArg) = 0;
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

protected:
    ~DbEval32V5ClntOps() = default;
};

// A version-5 evaluator: its version at slot 4, the file numbers and counts in 16 bits.
class DbEval32V5 {
public:
    virtual void reserved0() = 0;
    virtual void reserved1() = 0;
    virtual void reserved2() = 0;
    virtual void setCallBacks(DbEval32V5ClntOps* ops) = 0;  // 3
    virtual unsigned version() = 0;                         // 4
    virtual void setOption(EvaluatorOption* opt) = 0;       // 5
    virtual void getOption(EvaluatorOption* opt) = 0;       // 6
    virtual void destruct() = 0;                            // 7
    virtual void resetEvalInit() = 0;                       // 8
    virtual void startProcess() = 0;                        // 9
    virtual void terminateProcess() = 0;                    // 10
    virtual int addSymTab(const char* modulePath, unsigned sectionCount, ObjInfo** sections, ADDRESS* entryPoint,
                          ADDRESS imageBase, void* unused, int* error, ADDRESS unused2, int, unsigned long) = 0;  // 11
    virtual void delSymTab(int stab, int flag) = 0;                                                               // 12
    virtual int findLineCode(CodePos pos, ADDRESS* addr) = 0;                                                     // 13
    virtual int findLineCodes(CodePos pos, int (*cb)(ADDRESS addr)) = 0;                                          // 14
    virtual int getSrcLines(CodePos pos, int (*cb)(unsigned line)) = 0;                                           // 15
    virtual CodePos findSourceLine(ADDRESS addr, ADDRESS* lineStart, int* lineLength) = 0;                        // 16
    virtual int getFileCnt(int stab) = 0;                                                                         // 17
    virtual const char* getFileName(int stab, uint16_t index) = 0;                                                // 18
    virtual void setFileName(int stab, uint16_t index, char* name) = 0;                                           // 19
    virtual int getCompUnitCnt(int stab) = 0;                                                                     // 20
    virtual int getCompUnitNames(int stab, int flag, int (*cb)(char*, int, int, int)) = 0;                        // 21
    virtual int getFuncEntryPoints(int stab, int (*cb)(char* name, ADDRESS addr, unsigned long, unsigned long)) = 0;
    virtual int getCodeRanges(int stab, int (*cb)(ADDRESS addr, int)) = 0;             // 23
    virtual int getCodePosRanges(ADDRESS addr, int, int (*cb)(CodePos, ADDRESS)) = 0;  // 24
    virtual int getNearestSymName(ADDRESS addr, char* buf, int len) = 0;               // 25
    virtual ADDRESS findStaticSymAddress(int, char*) = 0;                              // 26
    virtual ADDRESS getFunctionAddress(ADDRESS) = 0;                                   // 27
    virtual int evaluate(char* expStr, char* resultStr, unsigned resultStrSize, int* canModify, int sideEffectsAllowed,
                         CodePos cp, void* optionsStr, ADDRESS* resultAddr, int* resultSize, char* typeStr,
                         unsigned typeStrSize) = 0;                                   // 28
    virtual int modify(char* valueStr, char* resultStr, unsigned resultStrSize) = 0;  // 29
    virtual int evalCondition(char* expStr, char* errStr, unsigned errSize) = 0;      // 30
    virtual unsigned getCallCount() = 0;                                              // 31
    virtual int getCallHeader(unsigned idx, char* hdr, unsigned hdrSize, ADDRESS* retAddr, int qualify) = 0;
    virtual CodePos getCallPos(unsigned idx, CodePos* start, CodePos* end, int* frameNo) = 0;  // 33
    virtual void newBlock(void** insp, unsigned size) = 0;                                     // 34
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
                                   unsigned* flags) = 0;                                 // 47
    virtual int getScopes(CodePos, int, int, void*, int (*cb)(DebugScope*, void*)) = 0;  // 48
    virtual int getVariableInfo(DebugScope*, int, int, int, void*,
                                int (*cb)(char*, char*, char*, ADDRESS, symStgClass, int, void*)) = 0;  // 49
    virtual int getLinkName(ADDRESS addr, char* buf, int bufSize) = 0;                                  // 50
    virtual int setEvaluatorContext() = 0;                                                              // 51
    virtual void* evaluatorContext() = 0;                                                               // 52
    virtual void reserved53() = 0;                                                                      // 53
    virtual unsigned InspectFlags(void* insp) = 0;                                                      // 54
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
    virtual int InspectRangeIndex(void* insp) = 0;                           // 65
    virtual CodePos InspectObjectSourcePos(void* insp) = 0;                  // 66
    virtual unsigned InspectDisplayFlags(void* insp, unsigned options) = 0;  // 67
    virtual int getFileIndex(int stab, char* name) = 0;                      // 68
    virtual int isClassDerived(char* parentClass, char* childClass) = 0;     // 69

protected:
    ~DbEval32V5() = default;
};

}  // namespace dbeval32
