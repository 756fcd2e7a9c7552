#pragma once
// The evaluator's callback table (the 32-bit form a kernel gives DbEval32InitProc) served by a
// compiled program stopped in unicorn: memory reads and writes through the debugger's access, the
// stopped thread's registers, the evaluation's stack space in the debuggee's scratch range, and
// calls into the debuggee as the native kernel's safe-call routine makes them. One thread, no
// exports, no exception record; what the kernel would log goes to a list.

#include <cstring>
#include <string>
#include <vector>

#include "dbeval32.h"
#include "pe32_debuggee.h"

class DebuggeeEvalCallbacks final : public dbeval32::DbEval32ClntOps {
public:
    using ADDRESS = dbeval32::ADDRESS;

    explicit DebuggeeEvalCallbacks(Pe32Debuggee& debuggee) : debuggee_(debuggee), stackTop_(debuggee.ScratchTop()) {}

    unsigned version() override { return dbeval32::DbEval32Version; }
    void getRegisters(dbeval32::REGISTERS* out) override {
        const Pe32Registers r = debuggee_.Registers();
        *out = {};
        auto& g = out->r32;
        g.eax = r.eax, g.ebx = r.ebx, g.ecx = r.ecx, g.edx = r.edx, g.esi = r.esi, g.edi = r.edi;
        g.ebp = r.ebp, g.esp = r.esp, g.eip = r.eip, g.efl = r.eflags;
        g.cs = 0x1B, g.ds = g.es = g.ss = g.gs = 0x23, g.fs = 0x3B;
    }
    void setRegisters(dbeval32::REGISTERS* in) override {
        const auto& g = in->r32;
        Pe32Registers r;
        r.eax = g.eax, r.ebx = g.ebx, r.ecx = g.ecx, r.edx = g.edx, r.esi = g.esi, r.edi = g.edi;
        r.ebp = g.ebp, r.esp = g.esp, r.eip = g.eip, r.eflags = g.efl;
        debuggee_.SetRegisters(r);
    }
    int setCurrentThread(int) override { return 1; }
    unsigned setDebugMem(ADDRESS addr, void* buf, unsigned nb) override {
        return static_cast<unsigned>(debuggee_.Write(addr, buf, nb));
    }
    unsigned getDebugMem(ADDRESS addr, void* buf, unsigned nb) override {
        return static_cast<unsigned>(debuggee_.Read(addr, buf, nb));
    }
    // The thread's registers are kept for doneFuncCall; the token is where a call returns to.
    ADDRESS startFuncCall() override {
        if (!callDepth_++) saved_ = debuggee_.Registers();
        return debuggee_.CallReturnAddress();
    }
    void doneFuncCall() override {
        if (callDepth_ && !--callDepth_) debuggee_.SetRegisters(saved_);
    }
    // 0 runs the prepared call; another address only closes a call that was not made.
    int callFunction(ADDRESS addr) override {
        if (addr) return 1;
        ++calls;
        return debuggee_.Call() ? 1 : 0;
    }
    void terminateEval() override {}
    ADDRESS reserveStackSpace(unsigned size) override {
        const ADDRESS top = stackTop_;
        if (size) stackTop_ -= (size + 15) & ~15u;
        return top;
    }
    void releaseStackSpace(ADDRESS addr) override {
        if (addr) stackTop_ = addr;
    }
    int getEvalThreadID() override { return 1; }
    dbeval32::exceptRecordPtr getExceptionRecord() override { return nullptr; }
    void dbkODS(char* text) override { log.emplace_back(text); }
    unsigned getNamedExports(dbeval32::STabIndx) override { return 0; }
    ADDRESS getNamedExportItem(dbeval32::STabIndx, unsigned, const char**) override { return 0; }
    ADDRESS getExportAddress(dbeval32::STabIndx, const char*, expCmpFunc) override { return 0; }
    const char* getExportName(dbeval32::STabIndx, ADDRESS) override { return nullptr; }
    ADDRESS lookupSymbolAddress(dbeval32::STabIndx, const char*, dbeval32::STabIndx*) override { return 0; }
    void mkStringLit(char*, int, unsigned*) override {}
    void mkTypeRef(char*, char*, char*, unsigned*) override {}
    void mkMemberRef(char*, char*, char*, char*, unsigned char*, int, unsigned*) override {}
    void notifyTempVarSig(int, unsigned char*, int) override {}

    // The lines the evaluator logged, and the debuggee calls it ran.
    std::vector<std::string> log;
    int calls = 0;

private:
    Pe32Debuggee& debuggee_;
    ADDRESS stackTop_;
    int callDepth_ = 0;
    Pe32Registers saved_;
};
