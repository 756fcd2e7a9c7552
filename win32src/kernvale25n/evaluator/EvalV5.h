// The adapter through which the kernel drives a version-5 evaluator library: the evaluator seen
// as the current evaluator contract, and the kernel's callbacks seen in the version-5 layout.
#pragma once

#include "dbeval32.h"
#include "dbeval32v5.h"

namespace kvn {

// The version-5 callback table over the kernel's own callbacks.
class EvalV5ClntOps final : public dbeval32::DbEval32V5ClntOps {
public:
    explicit EvalV5ClntOps(dbeval32::DbEval32ClntOps& kernelOps) : kernel(kernelOps) {}
    ~EvalV5ClntOps() = default;

    // The table as the library's entry and setCallBacks take it.
    dbeval32::DbEval32ClntOps* asTable() { return reinterpret_cast<dbeval32::DbEval32ClntOps*>(this); }

    int reserved0() override { return 0; }
    void reserved1() override {}
    void reserved2() override {}
    unsigned version() override { return dbeval32::DbEval32V5ClntVersion; }
    dbeval32::REGISTERS* getRegisters() override;
    void getRegistersInto(dbeval32::REGISTERS* r) override { kernel.getRegisters(r); }
    void setRegisters(dbeval32::REGISTERS* r) override { kernel.setRegisters(r); }
    int setCurrentThread(int t) override { return kernel.setCurrentThread(t); }
    unsigned setDebugMem(dbeval32::ADDRESS a, void* b, unsigned n) override { return kernel.setDebugMem(a, b, n); }
    unsigned getDebugMem(dbeval32::ADDRESS a, void* b, unsigned n) override { return kernel.getDebugMem(a, b, n); }
    dbeval32::ADDRESS startFuncCall() override { return kernel.startFuncCall(); }
    void doneFuncCall() override { kernel.doneFuncCall(); }
    int callFunction(dbeval32::ADDRESS a) override { return kernel.callFunction(a); }
    void terminateEval() override { kernel.terminateEval(); }
    dbeval32::ADDRESS reserveStackSpace(unsigned n) override { return kernel.reserveStackSpace(n); }
    void releaseStackSpace(dbeval32::ADDRESS a) override { kernel.releaseStackSpace(a); }
    int getEvalThreadID() override { return kernel.getEvalThreadID(); }
    dbeval32::exceptRecordPtr getExceptionRecord() override { return kernel.getExceptionRecord(); }
    void dbkODS(char* text) override { kernel.dbkODS(text); }
    unsigned getNamedExports(dbeval32::STabIndx t) override { return kernel.getNamedExports(t); }
    dbeval32::ADDRESS getNamedExportItem(dbeval32::STabIndx t, unsigned i, const char** name) override {
        return kernel.getNamedExportItem(t, i, name);
    }
    dbeval32::ADDRESS getExportAddress(dbeval32::STabIndx t, const char* name, expCmpFunc cmp) override {
        return kernel.getExportAddress(t, name, cmp);
    }
    const char* getExportName(dbeval32::STabIndx t, dbeval32::ADDRESS a) override { return kernel.getExportName(t, a); }

private:
    dbeval32::DbEval32ClntOps& kernel;
};

// A version-5 evaluator seen as the current contract. destruct ends the old evaluator, the
// callback table and the adapter.
class EvalV5 final : public dbeval32::DbEval32 {
public:
    using ADDRESS = dbeval32::ADDRESS;
    using DebugScope = dbeval32::DebugScope;
    using ObjInfo = dbeval32::ObjInfo;
    using symStgClass = dbeval32::symStgClass;

    // The kernel's callbacks saved for the enumeration running, which the i686 trampolines
    // (EvalV5Trampolines.asm) call by their slot in this order.
    struct SavedCallbacks {
        int (*findLineCodes)(ADDRESS) = nullptr;
        int (*getSrcLines)(unsigned) = nullptr;
        int (*getCompUnitNames)(char*, int, int, int) = nullptr;
        int (*getFuncEntryPoints)(char*, ADDRESS, unsigned long, unsigned long) = nullptr;
        int (*getCodeRanges)(ADDRESS, int) = nullptr;
        int (*getCodePosRanges)(CodePos, ADDRESS) = nullptr;
        int (*getScopes)(DebugScope*, void*) = nullptr;
        int (*getVariableInfo)(char*, char*, char*, ADDRESS, symStgClass, int, void*) = nullptr;
    };

    EvalV5(dbeval32::DbEval32V5& oldEval, EvalV5ClntOps* ops) : old(oldEval), v5Ops(ops) {}

    // The old evaluator's own version word (its slot 4).
    unsigned oldVersion() { return old.version(); }
    // Whether a version word is one this adapter serves (5.0 to 5.2).
    static bool servesVersion(unsigned v) { return (v >> 16) == 5 && (v & 0xFFFFu) <= 2; }
    // The adapter whose enumeration is running.
    static EvalV5* current();
    const SavedCallbacks& saved() const { return callbacks; }

    void setCallBacks(dbeval32::DbEval32ClntOps* ops) override {
        old.setCallBacks(reinterpret_cast<dbeval32::DbEval32V5ClntOps*>(ops));
    }
    unsigned version() override { return dbeval32::DbEval32Version; }
    void setOption(dbeval32::EvaluatorOption* opt) override { old.setOption(opt); }
    void getOption(dbeval32::EvaluatorOption* opt) override { old.getOption(opt); }
    void destruct() override;
    void resetEvalInit() override { old.resetEvalInit(); }
    void startProcess() override { old.startProcess(); }
    void terminateProcess() override { old.terminateProcess(); }
    int addSymTab(const char* path, unsigned n, ObjInfo** s, ADDRESS* entry, ADDRESS base, void* u, int* err,
                  ADDRESS u2, int a, unsigned long b) override {
        return old.addSymTab(path, n, s, entry, base, u, err, u2, a, b);
    }
    void delSymTab(int stab, int flag) override { old.delSymTab(stab, flag); }
    // The old evaluator has no path of its own to give: the caller's stays.
    void symTabPath(int, char**) override {}
    int findLineCode(CodePos pos, ADDRESS* addr) override { return old.findLineCode(pos, addr); }
    int findLineCodes(CodePos pos, int (*cb)(ADDRESS)) override;
    int getSrcLines(CodePos pos, int (*cb)(unsigned)) override;
    CodePos findSourceLine(ADDRESS addr, ADDRESS* start, int* len) override {
        return old.findSourceLine(addr, start, len);
    }
    int getFileCnt(int stab) override { return int(uint16_t(old.getFileCnt(stab))); }
    const char* getFileName(int stab, unsigned index) override { return old.getFileName(stab, uint16_t(index)); }
    void setFileName(int stab, unsigned index, char* name) override { old.setFileName(stab, uint16_t(index), name); }
    int getFileIndex(int stab, char* name) override { return old.getFileIndex(stab, name); }
    int getCompUnitCnt(int stab) override { return old.getCompUnitCnt(stab); }
    int getCompUnitNames(int stab, int flag, int (*cb)(char*, int, int, int)) override;
    int getFuncEntryPoints(int stab, int (*cb)(char*, ADDRESS, unsigned long, unsigned long)) override;
    int getCodeRanges(int stab, int (*cb)(ADDRESS, int)) override;
    int getCodePosRanges(ADDRESS addr, int n, int (*cb)(CodePos, ADDRESS)) override;
    int getNearestSymName(ADDRESS addr, char* buf, int len) override { return old.getNearestSymName(addr, buf, len); }
    ADDRESS findStaticSymAddress(int a, char* name) override { return old.findStaticSymAddress(a, name); }
    ADDRESS getFunctionAddress(ADDRESS a) override { return old.getFunctionAddress(a); }
    int getScopes(CodePos cp, int a, int b, void* d, int (*cb)(DebugScope*, void*)) override;
    int getVariableInfo(DebugScope* s, int a, int b, int c, void* d,
                        int (*cb)(char*, char*, char*, ADDRESS, symStgClass, int, void*)) override;
    int getLinkName(ADDRESS addr, char* buf, int size) override { return old.getLinkName(addr, buf, size); }
    int setEvaluatorContext() override { return old.setEvaluatorContext(); }
    void* evaluatorContext() override { return old.evaluatorContext(); }
    int isClassDerived(char* p, char* c) override { return old.isClassDerived(p, c); }
    int evaluate(char* e, char* r, unsigned rs, int* cm, int se, CodePos cp, void* o, ADDRESS* ra, int* rsz, char* t,
                 unsigned ts) override {
        return old.evaluate(e, r, rs, cm, se, cp, o, ra, rsz, t, ts);
    }
    int modify(char* v, char* r, unsigned rs) override { return old.modify(v, r, rs); }
    int evalCondition(char* e, char* err, unsigned es) override { return old.evalCondition(e, err, es); }
    unsigned getCallCount() override { return old.getCallCount(); }
    int getCallHeader(unsigned i, char* h, unsigned hs, ADDRESS* ra, int q) override {
        return old.getCallHeader(i, h, hs, ra, q);
    }
    CodePos getCallPos(unsigned i, CodePos* s, CodePos* e, int* f) override { return old.getCallPos(i, s, e, f); }
    void newBlock(void** insp, unsigned size) override { old.newBlock(insp, size); }
    void disposeBlock(void** insp) override { old.disposeBlock(insp); }
    int inspect(char* e, void* insp, CodePos pos, int f) override { return old.inspect(e, insp, pos, f); }
    int inspectLocals(void* insp, CodePos pos, int f) override { return old.inspectLocals(insp, pos, f); }
    int refreshInspector(void* insp) override { return old.refreshInspector(insp); }
    void deleteInspector(void* insp) override { old.deleteInspector(insp); }
    int verifyInspect(void* insp) override { return old.verifyInspect(insp); }
    int subInspect(void* p, void* c, int s, unsigned i) override { return old.subInspect(p, c, s, i); }
    int changeInspectValue(void* insp, unsigned i, char* v) override { return old.changeInspectValue(insp, i, v); }
    int changePropertyValue(void* insp, unsigned i, char* v) override { return old.changePropertyValue(insp, i, v); }
    const char* inspectErrStr(void* insp) override { return old.inspectErrStr(insp); }
    int getInspectorMember(void* insp, unsigned i, char** n, char** t, char** v, ADDRESS* a, unsigned* f) override {
        return old.getInspectorMember(insp, i, n, t, v, a, f);
    }
    int getInspectorProperty(void* insp, unsigned i, char** n, char** t, char** v, unsigned* f) override {
        return old.getInspectorProperty(insp, i, n, t, v, f);
    }
    int getInspectorMethod(void* insp, unsigned i, char** n, char** t, char** v, ADDRESS* a, unsigned* f) override {
        return old.getInspectorMethod(insp, i, n, t, v, a, f);
    }
    unsigned InspectFlags(void* insp) override { return old.InspectFlags(insp); }
    unsigned InspectKind(void* insp) override { return old.InspectKind(insp); }
    int InspectMemberCount(void* insp) override { return old.InspectMemberCount(insp); }
    int InspectPropertyCount(void* insp) override { return old.InspectPropertyCount(insp); }
    int InspectMethodCount(void* insp) override { return old.InspectMethodCount(insp); }
    const char* InspectTitleLine(void* insp) override { return old.InspectTitleLine(insp); }
    const char* InspectTypeName(void* insp) override { return old.InspectTypeName(insp); }
    const char* InspectAddress(void* insp) override { return old.InspectAddress(insp); }
    const char* InspectValue(void* insp) override { return old.InspectValue(insp); }
    const char* InspectOriginalString(void* insp) override { return old.InspectOriginalString(insp); }
    int InspectSetRange(void* insp, int s, int c) override { return old.InspectSetRange(insp, s, c); }
    int InspectRangeIndex(void* insp) override { return old.InspectRangeIndex(insp); }
    CodePos InspectObjectSourcePos(void* insp) override { return old.InspectObjectSourcePos(insp); }
    unsigned InspectDisplayFlags(void* insp, unsigned o) override { return old.InspectDisplayFlags(insp, o); }
    // The old evaluator knows no base classes.
    int InspectGetBaseCount(void*) override { return 0; }
    int InspectGetBaseInfo(void*, unsigned, char**, unsigned*, unsigned*, unsigned*, unsigned*, unsigned*,
                           unsigned*) override {
        return 0;
    }
    void exprToIl(char*, int, int, unsigned char*, int, unsigned char*, int, char*, int, int, int*, int*, int*, int*,
                  char**) override {}
    void modifyExprToIl(char*, char*, unsigned char*, int, char*, int, int, int*, int*) override {}

private:
    ~EvalV5() = default;
    // Makes this adapter the one whose saved callbacks the trampolines call.
    void makeCurrent();

    dbeval32::DbEval32V5& old;
    EvalV5ClntOps* v5Ops;
    SavedCallbacks callbacks;
};

}  // namespace kvn
