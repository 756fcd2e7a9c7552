// The compiler contract's face of the evaluator without debug information: the evaluator object's
// slots as an evaluator library would answer them, so that the evaluator host can drive this
// evaluator like one loaded from a library. It names addresses by the nearest export; every other
// slot answers that nothing is there, and the slots that must never be called say so.
#pragma once

#include "dbeval32.h"

class EvalAsm;

class EvalAsmContract final : public dbeval32::DbEval32 {
public:
    using ADDRESS = dbeval32::ADDRESS;
    using STabIndx = dbeval32::STabIndx;

    explicit EvalAsmContract(EvalAsm& eval) : eval(eval) {}

    void setCallBacks(dbeval32::DbEval32ClntOps*) override {}
    unsigned version() override { return dbeval32::DbEval32Version; }
    void setOption(dbeval32::EvaluatorOption*) override {}
    void getOption(dbeval32::EvaluatorOption*) override {}
    void destruct() override {}
    void resetEvalInit() override {}
    void startProcess() override {}
    void terminateProcess() override {}
    // No symbol table is ever added.
    int addSymTab(const char*, unsigned, dbeval32::ObjInfo**, ADDRESS*, ADDRESS, void*, int*, ADDRESS, int,
                  unsigned long) override {
        return -1;
    }
    void delSymTab(int, int) override {}
    void symTabPath(int, char**) override {}
    int findLineCode(CodePos, ADDRESS*) override { return 0; }
    int findLineCodes(CodePos, int (*)(ADDRESS)) override { return 0; }
    int getSrcLines(CodePos, int (*)(unsigned)) override { return 0; }
    CodePos findSourceLine(ADDRESS, ADDRESS*, int*) override;
    int getFileCnt(int) override { return 0; }
    const char* getFileName(int, unsigned) override;
    void setFileName(int, unsigned, char*) override;
    int getFileIndex(int, char*) override;
    int getCompUnitCnt(int) override { return 0; }
    int getCompUnitNames(int, int, int (*)(char*, int, int, int)) override;
    int getFuncEntryPoints(int, int (*)(char*, ADDRESS, unsigned long, unsigned long)) override { return 0; }
    int getCodeRanges(int, int (*)(ADDRESS, int)) override { return 0; }
    int getCodePosRanges(ADDRESS, int, int (*)(CodePos, ADDRESS)) override { return 0; }
    // The nearest export's name, as the evaluator's own face gives it.
    int getNearestSymName(ADDRESS addr, char* buf, int len) override;
    ADDRESS findStaticSymAddress(int, char*) override { return 0; }
    ADDRESS getFunctionAddress(ADDRESS) override { return 0; }
    int getScopes(CodePos, int, int, void*, int (*)(dbeval32::DebugScope*, void*)) override { return 0; }
    int getVariableInfo(dbeval32::DebugScope*, int, int, int, void*,
                        int (*)(char*, char*, char*, ADDRESS, dbeval32::symStgClass, int, void*)) override {
        return 0;
    }
    int getLinkName(ADDRESS, char*, int) override { return 0; }
    int setEvaluatorContext() override { return 0; }
    void* evaluatorContext() override { return nullptr; }
    int isClassDerived(char*, char*) override { return 0; }
    int evaluate(char*, char*, unsigned, int*, int, CodePos, void*, ADDRESS*, int*, char*, unsigned) override {
        return 0;
    }
    int modify(char*, char*, unsigned) override { return 0; }
    int evalCondition(char*, char*, unsigned) override { return 0; }
    unsigned getCallCount() override { return 0; }
    int getCallHeader(unsigned, char*, unsigned, ADDRESS*, int) override;
    CodePos getCallPos(unsigned, CodePos*, CodePos*, int*) override;
    void newBlock(void**, unsigned) override {}
    void disposeBlock(void**) override {}
    int inspect(char*, void*, CodePos, int) override { return 0; }
    int inspectLocals(void*, CodePos, int) override { return 2; }
    int refreshInspector(void*) override { return 0; }
    void deleteInspector(void*) override {}
    int verifyInspect(void*) override { return 0; }
    int subInspect(void*, void*, int, unsigned) override { return 0; }
    int changeInspectValue(void*, unsigned, char*) override { return 0; }
    int changePropertyValue(void*, unsigned, char*) override { return 0; }
    const char* inspectErrStr(void*) override { return nullptr; }
    int getInspectorMember(void*, unsigned, char**, char**, char**, ADDRESS*, unsigned*) override { return 0; }
    int getInspectorProperty(void*, unsigned, char**, char**, char**, unsigned*) override { return 0; }
    int getInspectorMethod(void*, unsigned, char**, char**, char**, ADDRESS*, unsigned*) override { return 0; }
    unsigned InspectFlags(void*) override { return 0; }
    unsigned InspectKind(void*) override { return IK_BOGUS; }
    int InspectMemberCount(void*) override { return 0; }
    int InspectPropertyCount(void*) override { return 0; }
    int InspectMethodCount(void*) override { return 0; }
    const char* InspectTitleLine(void*) override { return nullptr; }
    const char* InspectTypeName(void*) override { return nullptr; }
    const char* InspectAddress(void*) override { return nullptr; }
    const char* InspectValue(void*) override { return nullptr; }
    const char* InspectOriginalString(void*) override { return nullptr; }
    int InspectSetRange(void*, int, int) override { return 0; }
    int InspectRangeIndex(void*) override { return 0; }
    CodePos InspectObjectSourcePos(void*) override;
    unsigned InspectDisplayFlags(void*, unsigned) override { return 0; }
    int InspectGetBaseCount(void*) override { return 0; }
    int InspectGetBaseInfo(void*, unsigned, char**, unsigned*, unsigned*, unsigned*, unsigned*, unsigned*,
                           unsigned*) override {
        return 0;
    }
    void exprToIl(char*, int, int, unsigned char*, int, unsigned char*, int, char*, int, int, int*, int*, int*, int*,
                  char**) override {}
    void modifyExprToIl(char*, char*, unsigned char*, int, char*, int, int, int*, int*) override {}

    EvalAsm& eval;
};
