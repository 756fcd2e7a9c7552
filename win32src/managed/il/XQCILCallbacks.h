// The callback table the Ostrel evaluator library calls back into while it compiles an
// expression to IL. It reaches the debuggee only through the four reference-making slots, which
// turn names into pseudo tokens of the evaluator's engine; the slots a compilation to IL must not
// need report assertion failures.
#pragma once

#include "dbeval32.h"

class WMCEvaluatorOstrel;

class XQCILCallbacks : public dbeval32::DbEval32ClntOps {
public:
    explicit XQCILCallbacks(WMCEvaluatorOstrel* eval) : owner(eval) {}
    XQCILCallbacks(const XQCILCallbacks&) = delete;
    XQCILCallbacks& operator=(const XQCILCallbacks&) = delete;
    ~XQCILCallbacks() = default;

    unsigned version() override;
    void getRegisters(dbeval32::REGISTERS* regsArg) override;
    void setRegisters(dbeval32::REGISTERS* rSource) override;
    int setCurrentThread(int thread) override;
    unsigned setDebugMem(dbeval32::ADDRESS addr, void* buf, unsigned nb) override;
    unsigned getDebugMem(dbeval32::ADDRESS addr, void* buf, unsigned nb) override;
    dbeval32::ADDRESS startFuncCall() override;
    void doneFuncCall() override;
    int callFunction(dbeval32::ADDRESS addr) override;
    void terminateEval() override;
    dbeval32::ADDRESS reserveStackSpace(unsigned size) override;
    void releaseStackSpace(dbeval32::ADDRESS addr) override;
    int getEvalThreadID() override;
    dbeval32::exceptRecordPtr getExceptionRecord() override;
    void dbkODS(char* text) override;
    unsigned getNamedExports(dbeval32::STabIndx tab) override;
    dbeval32::ADDRESS getNamedExportItem(dbeval32::STabIndx tab, unsigned index, const char** name) override;
    dbeval32::ADDRESS getExportAddress(dbeval32::STabIndx tab, const char* name, expCmpFunc cmp) override;
    const char* getExportName(dbeval32::STabIndx tab, dbeval32::ADDRESS addr) override;
    dbeval32::ADDRESS lookupSymbolAddress(dbeval32::STabIndx tab, const char* name,
                                          dbeval32::STabIndx* foundIn) override;
    // A string-literal pseudo token for the UTF-8 text, in the system code page with its terminator.
    void mkStringLit(char* text, int length, unsigned* token) override;
    // A type-reference pseudo token for the class namespace.className, 0xEEFFFFFF for none.
    void mkTypeRef(char* assembly, char* nameSpace, char* className, unsigned* token) override;
    // By the signature's calling convention: a property's own token, or a method or field pseudo
    // token; 0xEEFFFFFF for none.
    void mkMemberRef(char* assembly, char* nameSpace, char* className, char* member, unsigned char* sig, int sigLen,
                     unsigned* token) override;
    void notifyTempVarSig(int varNo, unsigned char* sig, int sigLen) override;

    WMCEvaluatorOstrel* owner;
};
