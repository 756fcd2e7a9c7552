#pragma once
// A kernel's callback table for the evaluator's tests: byte-array memory with unreadable ranges,
// a register record, stack reservations, an exception record and a log of the calls made.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics.h"
#include "evaluator_client.h"

class FakeKernel : public dbeval32::DbEval32ClntOps {
public:
    using ADDRESS = dbeval32::ADDRESS;

    std::uint64_t memBase = 0x10000;
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x10000);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> unreadable;  // [from, to)
    dbeval32::REGISTERS regs{};
    std::vector<ADDRESS> reservations;
    ADDRESS nextStack = 0x7F000;
    dbeval32::exceptRecordPtr exception = nullptr;
    std::vector<std::string> log;
    std::vector<std::uint64_t> reads;  // addresses read, in order
    std::vector<unsigned> readSizes;
    std::size_t failingRead = SIZE_MAX;  // the read with this index in reads moves nothing
    dbeval32::REGISTERS lastSet{};
    // The function-table entry getRuntimeInfo reports.
    int runtimeFound = 0;
    ADDRESS runtimeImageBase = 0;
    ADDRESS runtimeEntryAddress = 0;
    dbeval32::RunFunc runtimeEntry{};
    std::vector<ADDRESS> runtimeQueries;
    // The version word, the evaluation thread and the debuggee call's answers.
    unsigned clientVersion = dbeval32::DbEval32Version;
    int evalThread = 1;
    int callAnswer = 1;
    bool callFaults = false;      // callFunction touches unmapped memory
    bool callThrows = false;      // callFunction meets a fatal error of the library it calls back into
    bool registersFault = false;  // getRegisters touches unmapped memory
    std::vector<std::string> odsLines;
    // The return address startFuncCall gives, and the registers each callFunction ran with.
    ADDRESS funcCallReturn = 0;
    std::vector<dbeval32::REGISTERS> calls;

    std::uint8_t* RecordBytes() { return reinterpret_cast<std::uint8_t*>(&regs); }
    std::uint8_t* At(std::uint64_t address) { return memory.data() + (address - memBase); }
    template <class T>
    void Put(std::uint64_t address, const T& value) {
        std::memcpy(At(address), &value, sizeof value);
    }
    void PutBytes(std::uint64_t address, const void* bytes, std::size_t n) { std::memcpy(At(address), bytes, n); }
    int Count(const std::string& call) const {
        int n = 0;
        for (const std::string& c : log) n += c == call;
        return n;
    }

    unsigned version() override {
        log.push_back("version");
        return clientVersion;
    }
    void getRegisters(dbeval32::REGISTERS* out) override {
        log.push_back("getRegisters");
        if (registersFault) Fault();
        *out = regs;
    }
    void setRegisters(dbeval32::REGISTERS* in) override {
        log.push_back("setRegisters");
        lastSet = *in;
        regs = *in;
    }
    int setCurrentThread(int) override { return 0; }
    unsigned setDebugMem(ADDRESS addr, void* buf, unsigned nb) override {
        log.push_back("setDebugMem");
        unsigned n = Movable(addr, nb);
        if (n) std::memcpy(At(addr), buf, n);
        return n;
    }
    unsigned getDebugMem(ADDRESS addr, void* buf, unsigned nb) override {
        log.push_back("getDebugMem");
        reads.push_back(addr);
        readSizes.push_back(nb);
        if (reads.size() - 1 == failingRead) return 0;
        unsigned n = Movable(addr, nb);
        if (n) std::memcpy(buf, At(addr), n);
        return n;
    }
    ADDRESS startFuncCall() override {
        log.push_back("startFuncCall");
        return funcCallReturn;
    }
    void doneFuncCall() override { log.push_back("doneFuncCall"); }
    int callFunction(ADDRESS addr) override;
    void terminateEval() override {}
    // Like the kernel: answers the address just above the reserved bytes.
    ADDRESS reserveStackSpace(unsigned size) override {
        log.push_back("reserveStackSpace");
        ADDRESS top = nextStack;
        nextStack -= size;
        reservations.push_back(top);
        return top;
    }
    void releaseStackSpace(ADDRESS addr) override {
        log.push_back("releaseStackSpace");
        nextStack = addr;
    }
    int getEvalThreadID() override { return evalThread; }
    dbeval32::exceptRecordPtr getExceptionRecord() override {
        log.push_back("getExceptionRecord");
        return exception;
    }
    void dbkODS(char* text) override { odsLines.emplace_back(text); }
    unsigned getNamedExports(dbeval32::STabIndx) override { return 0; }
    ADDRESS getNamedExportItem(dbeval32::STabIndx, unsigned, const char**) override { return 0; }
    ADDRESS getExportAddress(dbeval32::STabIndx, const char*, expCmpFunc) override { return 0; }
    const char* getExportName(dbeval32::STabIndx, ADDRESS) override { return nullptr; }
    ADDRESS lookupSymbolAddress(dbeval32::STabIndx, const char*, dbeval32::STabIndx*) override { return 0; }
    void mkStringLit(char*, int, unsigned*) override {}
    void mkTypeRef(char*, char*, char*, unsigned*) override {}
    void mkMemberRef(char*, char*, char*, char*, unsigned char*, int, unsigned*) override {}
    void notifyTempVarSig(int, unsigned char*, int) override {}
#ifdef DBEVAL32_X64
    int getRuntimeInfo(ADDRESS query, ADDRESS* entryAddress, ADDRESS* imageBase, dbeval32::RunFunc* entry) override {
        log.push_back("getRuntimeInfo");
        runtimeQueries.push_back(query);
        // Like the kernel: every given out pointer is written, also when nothing covers the address.
        if (entryAddress) *entryAddress = runtimeEntryAddress;
        if (imageBase) *imageBase = runtimeImageBase;
        if (entry) *entry = runtimeEntry;
        return runtimeFound;
    }
    void* getProcessHandle() override { return nullptr; }
    ADDRESS clangEv_startFuncCall(ADDRESS) override { return 0; }
    void clangEv_doneFuncCall() override {}
    int clangEv_callFunction(ADDRESS) override { return 0; }
#endif

    // A fault the guard must contain: a write through an address no one maps.
    static void Fault() {
        volatile std::uintptr_t nowhere = 16;
        *reinterpret_cast<volatile int*>(nowhere) = 1;
    }

private:
    // Bytes that can be moved from addr on: up to the first unreadable or unmapped byte.
    unsigned Movable(std::uint64_t addr, unsigned nb) const {
        std::uint64_t end = addr + nb;
        if (addr < memBase) return 0;
        if (end > memBase + memory.size()) end = memBase + memory.size();
        for (const auto& [from, to] : unreadable)
            if (from < end && to > addr) end = from > addr ? from : addr;
        return end > addr ? static_cast<unsigned>(end - addr) : 0;
    }
};

inline int FakeKernel::callFunction(ADDRESS addr) {
    log.push_back("callFunction " + std::to_string(static_cast<std::uint64_t>(addr)));
    calls.push_back(regs);
    if (callFaults) Fault();
    if (callThrows) throw FatalUnwind{1};
    return callAnswer;
}
