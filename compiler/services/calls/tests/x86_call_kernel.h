#pragma once
// A kernel for the x86 evaluator's call tests: the fake kernel's memory (enlarged to cover the
// stack it reserves from), and callees written in C++ that stand for the debuggee's routines. A
// call is run as the kernel runs one: the dwords of the block EDI points at (ESI of them), EAX,
// EDX and ECX go to the callee that EBX names; its EAX, EDX and x87 top come back, and ECX is 0
// unless the callee failed. A call with a non-zero argument hands the kernel's token back and
// runs nothing.

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fake_kernel.h"

struct X86CallIn {
    std::uint32_t eax, edx, ecx;
    std::vector<std::uint32_t> stack;  // the block's dwords, lowest address first
};
struct X86CallOut {
    std::uint32_t eax = 0, edx = 0, ecx = 0;
    long double st0 = 0;
};

class X86CallKernel final : public FakeKernel {
public:
    using Callee = std::function<X86CallOut(const X86CallIn&)>;

    X86CallKernel() { memory.assign(0x70000, 0); }

    // The routines by code address, and the calls each got, in order.
    std::map<std::uint32_t, Callee> callees;
    std::map<std::uint32_t, std::string> names;
    struct Run {
        std::uint32_t code;
        X86CallIn in;
        std::uint32_t ebp;
    };
    std::vector<Run> runs;
    std::vector<ADDRESS> handedBack;

    void Define(std::uint32_t code, const std::string& name, Callee callee) {
        callees[code] = std::move(callee);
        names[code] = name;
    }
    std::vector<Run> RunsOf(const std::string& name) const {
        std::vector<Run> found;
        for (const Run& r : runs)
            if (names.count(r.code) && names.at(r.code) == name) found.push_back(r);
        return found;
    }
    std::uint32_t Dword(std::uint32_t at) {
        std::uint32_t v = 0;
        getDebugMem(at, &v, 4);
        return v;
    }

    int callFunction(ADDRESS addr) override {
        int answer = FakeKernel::callFunction(addr);
        if (addr != 0) {
            handedBack.push_back(addr);
            return answer;
        }
        X86CallIn in{regs.r32.eax, regs.r32.edx, regs.r32.ecx, {}};
        for (std::uint32_t i = 0; i < regs.r32.esi; ++i) in.stack.push_back(Dword(regs.r32.edi + 4 * i));
        runs.push_back({regs.r32.ebx, in, regs.r32.ebp});
        auto it = callees.find(regs.r32.ebx);
        X86CallOut out;
        if (it == callees.end())
            out.ecx = 0xC0000005;  // nothing there: the kernel reports the access violation
        else
            out = it->second(in);
        regs.r32.eax = out.eax;
        regs.r32.edx = out.edx;
        regs.r32.ecx = out.ecx;
        std::memcpy(regs.r32.fs0, &out.st0, sizeof regs.r32.fs0);
        return answer;
    }
};
