#include "TraceDumps.h"

#include "DbkTrace.h"
#include "TraceNames.h"

namespace w64 {

void exceptText(char* buffer, int length, uint32_t code, uint64_t address, uint32_t nParams, uint64_t param0,
                uint64_t param1) {
    Formatter f(buffer, length);
    auto addr = static_cast<unsigned>(address);
    switch (code) {
        case 0x40000005: f.format("EXCEPTION_STATUS_VDM_EVENT"); break;
        case 0x40010005: f.format("DBG_CONTROL_C at 0x%x", addr); break;
        case 0x80000002: f.format("EXCEPTION_DATATYPE_MISALIGNMENT at 0x%x", addr); break;
        case 0x80000003: f.format("BREAKPOINT exception at 0x%x", addr); break;
        case 0x80000004: f.format("EXCEPTION_SINGLE_STEP at 0x%x", addr); break;
        case 0xC0000005: {
            const char* kind = nParams < 1 ? "other" : param0 == 0 ? "read" : param0 == 1 ? "write" : "other";
            f.format("EXCEPTION_ACCESS_VIOLATION at 0x%x: %s of 0x%x", addr, kind,
                     static_cast<unsigned>(nParams >= 2 ? param1 : 0));
            break;
        }
        case 0xC0000025: f.format("EXCEPTION_NONCONTINUABLE_EXCEPTION at 0x%x", addr); break;
        case 0xC000008C: f.format("EXCEPTION_ARRAY_BOUNDS_EXCEEDED at 0x%x", addr); break;
        case 0xC000008D: f.format("EXCEPTION_FLT_DENORMAL_OPERAND at 0x%x", addr); break;
        case 0xC000008E: f.format("EXCEPTION_FLT_DIVIDE_BY_ZERO at 0x%x", addr); break;
        case 0xC000008F: f.format("EXCEPTION_FLT_INEXACT_RESULT at 0x%x", addr); break;
        case 0xC0000090: f.format("EXCEPTION_FLT_INVALID_OPERATION at 0x%x", addr); break;
        case 0xC0000091: f.format("EXCEPTION_FLT_OVERFLOW at 0x%x", addr); break;
        case 0xC0000092: f.format("EXCEPTION_FLT_STACK_CHECK at 0x%x", addr); break;
        case 0xC0000093: f.format("EXCEPTION_FLT_UNDERFLOW at 0x%x", addr); break;
        case 0xC0000094: f.format("EXCEPTION_INT_DIVIDE_BY_ZERO at 0x%x", addr); break;
        case 0xC0000095: f.format("EXCEPTION_INT_OVERFLOW at 0x%x", addr); break;
        case 0xC0000096: f.format("EXCEPTION_PRIV_INSTRUCTION at 0x%x", addr); break;
        default: f.format("UNKNOWN exception code 0x%x", code); break;
    }
}

#ifdef _WIN64
void traceExcept(const EXCEPTION_DEBUG_INFO& info) {
    if (!dbkDebugEnabled) return;
    const EXCEPTION_RECORD& r = info.ExceptionRecord;
    char line[160];
    exceptText(line, sizeof line, r.ExceptionCode, reinterpret_cast<uint64_t>(r.ExceptionAddress), r.NumberParameters,
               r.NumberParameters > 0 ? r.ExceptionInformation[0] : 0,
               r.NumberParameters > 1 ? r.ExceptionInformation[1] : 0);
    dbkOds("%s", line);
}

void traceW32DebugEvent(const char* prefix, const DEBUG_EVENT& ev) {
    if (!dbkDebugEnabled) return;
    dbkOds("%s %s(%d) pId %d tId %d ", prefix, dbgEvName(ev.dwDebugEventCode), int(ev.dwDebugEventCode),
           int(ev.dwProcessId), int(ev.dwThreadId));
    if (ev.dwDebugEventCode == EXCEPTION_DEBUG_EVENT) traceExcept(ev.u.Exception);
}

void ODScontext(const char* caption, const CONTEXT& c) {
    if (!dbkDebugEnabled) return;
    auto p = [](DWORD64 v) { return reinterpret_cast<void*>(v); };
    dbkOds(" %s", caption);
    dbkOds("rax %p rbx %p rcx %p rdx %p", p(c.Rax), p(c.Rbx), p(c.Rcx), p(c.Rdx));
    dbkOds("rsi %p rdi %p r8  %p r9  %p", p(c.Rsi), p(c.Rdi), p(c.R8), p(c.R9));
    dbkOds("r10 %p r11 %p r12 %p r13 %p", p(c.R10), p(c.R11), p(c.R12), p(c.R13));
    dbkOds("r14 %p r15 %p", p(c.R14), p(c.R15));
    dbkOds("rip %p rsp %p rbp %p", p(c.Rip), p(c.Rsp), p(c.Rbp));
}

namespace {

void xmmLines(uint32_t word, const CONTEXT& c, int count) {
    for (int i = 0; i < count; ++i) {
        uint32_t w[4];
        static_assert(sizeof(M128A) == sizeof w);
        __builtin_memcpy(w, &c.FltSave.XmmRegisters[i], sizeof w);
        dbkOds(word, "xmm%d [0] %08x [1] %08x [2] %08x [3] %08x", i, w[0], w[1], w[2], w[3]);
    }
}

}  // namespace

void ODSregs(uint32_t word, const char* caption, const CONTEXT& c) {
    if (!dbkDebugEnabled) return;
    auto p = [](DWORD64 v) { return reinterpret_cast<void*>(v); };
    dbkOds(word,
           "%s:\n        rax %p rbx %p rcx %p \n        rdx %p rsi %p rdi %p \n        r8  %p r9  %p r10 %p \n"
           "        r11 %p r12 %p r13 %p \n        r14 %p r15 %p  \n        rbp %p rsp %p rip %p\n"
           "        efl %08x cs %04hx ds %04hx ss %04hx es %04hx fs %04hx gs %04hx",
           caption, p(c.Rax), p(c.Rbx), p(c.Rcx), p(c.Rdx), p(c.Rsi), p(c.Rdi), p(c.R8), p(c.R9), p(c.R10), p(c.R11),
           p(c.R12), p(c.R13), p(c.R14), p(c.R15), p(c.Rbp), p(c.Rsp), p(c.Rip), unsigned(c.EFlags), c.SegCs, c.SegDs,
           c.SegSs, c.SegEs, c.SegFs, c.SegGs);
    xmmLines(word, c, 8);
    dbkOds(word, "mxcsr 0x%x", unsigned(c.MxCsr));
}

void ODSXMMregs(const char* caption, const CONTEXT& c) {
    if (!dbkDebugEnabled) return;
    dbkOds("%s", caption);
    xmmLines(0, c, 16);
}
#endif

void countAllocs(const char*) {}

void w64DebugBreak() {}

}  // namespace w64
