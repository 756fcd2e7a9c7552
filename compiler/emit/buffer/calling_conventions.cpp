// The calling-convention descriptions and their choice.

#include "calling_conventions.h"

#include <cstdlib>
#include <cstring>

#include "diagnostics.h"
#include "routine_flags.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"

namespace {
constexpr std::int32_t kX86Frame = 22;
constexpr std::int32_t kX64Frame = 37;
}  // namespace

//                                  round slot first result l-to-r frame  resPos noLink flag home count regs
const CCInfo x86CDeclCallInfo = {4, 4, 8, -1, 0, kX86Frame, 0, 1, 0, 0, 0, {}};
const CCInfo x86StdCallInfo = {4, 4, 8, -1, 0, kX86Frame, 0, 1, 0, 0, 0, {}};
const CCInfo x86PascalCallInfo = {4, 4, 8, -1, 1, kX86Frame, 0, 1, 0, 0, 0, {}};
const CCInfo x86FastCallInfo = {4, 4, 8, -1, 1, kX86Frame, 0, 1, 0, 0, 3, {0, 1, 2}};
const CCInfo x86SafeCallInfo = {4, 4, 8, 8, 0, kX86Frame, 0, 1, 0, 0, 0, {}};
// RCX, RDX, R8, R9 by their machine encodings; XMM0 to XMM3 as 16 + n.
const CCInfo x64StdCallInfo = {8, 8, 16, -1, 0, kX64Frame, 1, 0, 1, 16, 4, {1, 2, 8, 9, 16, 17, 18, 19}};
const CCInfo x64SafeCallInfo = {8, 8, 16, -1, 0, kX64Frame, 2, 0, 1, 16, 4, {1, 2, 8, 9, 16, 17, 18, 19}};
const CCInfo x64ClangCallInfo = {8, 8, 16, -1, 0, kX64Frame, 3, 0, 1, 16, 4, {1, 2, 8, 9, 16, 17, 18, 19}};

bool IsX86CCInfo(const CCInfo* cc) {
    return cc == &x86CDeclCallInfo || cc == &x86StdCallInfo || cc == &x86PascalCallInfo || cc == &x86FastCallInfo ||
           cc == &x86SafeCallInfo;
}

const CCInfo* GetX86CCInfo(std::uint8_t convention) {
    switch (convention) {
        case kCallRegister: return &x86FastCallInfo;
        case kCallCdecl: return &x86CDeclCallInfo;
        case kCallPascal: return &x86PascalCallInfo;
        case kCallStdcall: return &x86StdCallInfo;
        case kCallSafecall: return &x86SafeCallInfo;
        default: InternalError("NI", kNiBadX86Convention);
    }
}

// The default is chosen once for the life of the process. A safecall routine whose type carries
// the varargs flag keeps the default.
const CCInfo* GetX64CCInfo(std::uint8_t convention, std::uint32_t typeFlags) {
    static const CCInfo* defaultInfo = [] {
        const char* chosen = std::getenv("XQC64_DEFAULT_CALLCONV");
        return chosen && std::strcmp(chosen, "clang") == 0 ? &x64ClangCallInfo : &x64StdCallInfo;
    }();
    if (convention == kCallSafecall && !(typeFlags & kProcFlagVarargs)) return &x64SafeCallInfo;
    return defaultInfo;
}

// Only the x86 code generator makes a unit's code-generation context, and only in the x86
// library; a unit without one, or no unit, means x64.
const CCInfo* GetCCInfo(const TypeRecord* procType) {
    std::uint8_t convention = kCallRegister;
    if (procType && procType->form == kFormProcedure) convention = procType->proc.callConv;
    std::uint32_t flags = procType && procType->form == kFormProcedure ? procType->proc.routineFlags : 0;
#ifdef QX_TARGET_X86
    const UnitRecord* unit = symtabState.curUnit;
    if (unit && unit->codeGenState) return GetX86CCInfo(convention);
#endif
    return GetX64CCInfo(convention, flags);
}
