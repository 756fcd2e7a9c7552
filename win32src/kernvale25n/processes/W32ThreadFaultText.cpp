// The fault text of a thread's last exception: the kernel's messages 41 to 67, translated by the
// satellite library where it has them.
#include <cstring>
#include <memory>
#include <string>

#include "NatDynaApi.h"
#include "ResLib.h"
#include "W32Thread.h"

namespace {

constexpr uint32_t kW32FaultFirstId = 41;
constexpr uint32_t kW32FaultLastId = 67;

const char* const kW32FaultDefaults[kW32FaultLastId - kW32FaultFirstId + 1] = {
    "breakpoint exception at 0x%08x",                         // 41
    "access violation at 0x%08x: read of address 0x%08x",     // 42
    "access violation at 0x%08x: write of address 0x%08x",    // 43
    "access violation at 0x%08x: access of address 0x%08x",   // 44
    "single step at 0x%08x",                                  // 45
    "datatype misalignment at 0x%08x",                        // 46
    "array bounds exceeded at 0x%08x",                        // 47
    "floating point denormalized operand at 0x%08x",          // 48
    "floating point inexact result at 0x%08x",                // 49
    "floating point invalid operation at 0x%08x",             // 50
    "floating point overflow at 0x%08x",                      // 51
    "floating point stack check at 0x%08x",                   // 52
    "floating point underflow at 0x%08x",                     // 53
    "integer divide by zero at 0x%08x",                       // 54
    "integer overflow at 0x%08x",                             // 55
    "floating point divide by zero at 0x%08x",                // 56
    "privileged instruction at 0x%08x",                       // 57
    "non-continuable exception at 0x%08x",                    // 58
    "",                                                       // 59
    "",                                                       // 60
    "",                                                       // 61
    "",                                                       // 62
    "",                                                       // 63
    "application-defined exception (code 0x%08x) at 0x%08x",  // 64
    "system exception (code 0x%08x) at 0x%08x",               // 65
    "stack overflow at 0x%08x",                               // 66
    "",                                                       // 67
};

// The codes whose text takes the exception address only.
struct W32FaultRow {
    uint32_t code;
    uint32_t id;
};
constexpr W32FaultRow kW32FaultRows[] = {
    {0x80000002u, 46}, {0x80000003u, 41}, {0x80000004u, 45}, {0xC0000025u, 58}, {0xC000008Cu, 47}, {0xC000008Du, 48},
    {0xC000008Eu, 56}, {0xC000008Fu, 49}, {0xC0000090u, 50}, {0xC0000091u, 51}, {0xC0000092u, 52}, {0xC0000093u, 53},
    {0xC0000094u, 54}, {0xC0000095u, 55}, {0xC0000096u, 57}, {0xC00000FDu, 66},
};

// The conversions of a format text, in order ("%%" is no conversion).
std::string w32FaultConversions(const char* fmt) {
    std::string out;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p && !std::strchr("diouxXeEfgGaAcspn", *p)) out += *p++;
        if (!*p) break;
        out += *p;
        out += ';';
    }
    return out;
}

// A translated text is used only when it takes the same values as the built-in one: a text that
// asked for other values would read what was never passed.
const char* w32FaultText(uint32_t id) {
    // Loaded once; another lookup in force (a test's) is another machine with its own library.
    static std::unique_ptr<kvn::ResStrTable> table;
    static uint32_t generation = 0;
    if (!table || generation != kvn::natWinLibsGeneration()) {
        generation = kvn::natWinLibsGeneration();
        table = std::make_unique<kvn::ResStrTable>(kW32FaultFirstId, kW32FaultLastId, kW32FaultDefaults);
        table->resLib = kvn::getResLib();
        table->load();
    }
    const char* fallback = kW32FaultDefaults[id - kW32FaultFirstId];
    const char* text = table->text(id);
    if (!text || w32FaultConversions(text) != w32FaultConversions(fallback)) return fallback;
    return text;
}

}  // namespace

namespace kvn {

void W32Thread::setFaultFromException(const W32ExceptionInfo& info) {
    lastException = info;
    const W32ExceptionRecord& r = info.ExceptionRecord;
    const uint32_t code = r.ExceptionCode;
    const uint32_t addr = r.ExceptionAddress;
    if (code == 0xC0000005u) {
        const uint32_t kind = r.ExceptionInformation[0];
        setFaultString(w32FaultText(kind == 0 ? 42 : kind == 1 ? 43 : 44), addr, r.ExceptionInformation[1]);
        return;
    }
    for (const W32FaultRow& row : kW32FaultRows) {
        if (row.code != code) continue;
        setFaultString(w32FaultText(row.id), addr);
        return;
    }
    setFaultString(w32FaultText(code >= 0x40000000u ? 65 : 64), code, addr);
}

}  // namespace kvn
