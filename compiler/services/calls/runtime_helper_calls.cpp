// Run-time helpers called in the debuggee.

#include "runtime_helper_calls.h"

#include <cstring>

#include "assignment_helper_calls.h"
#include "debug_symbol_services.h"
#include "debuggee_access.h"
#include "debuggee_temporaries.h"
#include "debuggee_values.h"
#include "debuggee_values_read.h"
#include "diagnostics.h"
#include "evaluator_operations.h"
#include "evaluator_services.h"
#include "expression_values.h"
#include "host_callbacks.h"
#include "process_state.h"
#include "register_cache.h"
#include "symbol.h"
#include "target_pointer.h"
#include "type_records.h"

namespace {

// Internal errors of helper calls (tags "BC" and "B").
enum : int {
    kBCHelperFlag = 1633,
    kBDestroyForm = 1652,
};

// The type-information reference of a type (a target pointer), or 0 when no symbol is linked or
// it cannot be read.
std::uint64_t TypeInfoOf(TypeRecord* type) {
    Symbol* sym = TypeInfoSymbol(type);
    if (!sym) return 0;
    ExprValue where{};
    SymToValDesc(sym, &where);
    std::uint64_t reference = 0;
    if (where.error || where.location.kind != kLocDebuggee ||
        UserMemGet(&reference, where.location.address, kTargetPointerBytes) != 0)
        return 0;
    return reference;
}

// A pointer the evaluator holds: its 8-byte cell; in the x86 build the value word, or the cell of
// a value read from a location.
std::uint64_t HeldPointer(const ExprValue& v) {
    if (kTargetPointerBytes == 8) return VDGetValue64(v);
    return PointerOfValue(v, UnderlyingType(v.type)) & 0xFFFFFFFFu;
}
void SetHeldPointer(ExprValue* v, std::uint64_t p) {
    if (kTargetPointerBytes == 4)
        v->value = static_cast<std::uint32_t>(p);
    else
        VDSetValue64(v, p);
}

// A helper call with its first three arguments (RCX, RDX, R8; in the x86 build EAX, EDX, ECX)
// over the thread's current registers.
int CallWith(const char* name, std::uint64_t first, std::uint64_t second, std::uint64_t third,
             dbeval32::REGISTERS* regs) {
    GetRegisters(regs);
    SetHelperArguments(regs, first, second, third);
    return CallCompilerHelper(name, 0, 0, regs);
}

}  // namespace

void SetHelperArguments(dbeval32::REGISTERS* regs, std::uint64_t first, std::uint64_t second, std::uint64_t third) {
#ifdef QX_TARGET_X86
    regs->r32.eax = static_cast<std::uint32_t>(first);
    regs->r32.edx = static_cast<std::uint32_t>(second);
    regs->r32.ecx = static_cast<std::uint32_t>(third);
#else
    regs->r64.rcx = first;
    regs->r64.rdx = second;
    regs->r64.r8 = third;
#endif
}

std::uint64_t HelperAnswer(const dbeval32::REGISTERS& regs) {
#ifdef QX_TARGET_X86
    return regs.r32.eax;
#else
    return regs.r64.rax;
#endif
}

int CallCompilerHelper(const char* name, int flag, int, dbeval32::REGISTERS* regs) {
    if (flag) InternalError("BC", kBCHelperFlag);
    Symbol* helper = FindCompilerHelpers(name);
    if (!helper) return 1;
    ExprValue routine{};
    SymToValDesc(helper, &routine);
    if (routine.error || routine.location.kind != kLocDebuggee) return 1;
    std::uint64_t code = routine.location.address;
    RefreshRegs();
    dbeval32::ADDRESS returnAddress = StartFuncCall();
    if (!returnAddress) return 1;
    std::uint64_t mark = ReserveStackSpace(0);
    dbeval32::REGISTERS set{};
    GetRegisters(&set);
#ifdef QX_TARGET_X86
    // The kernel calls EBX with nothing to push and returns to the token in EBP; a helper that
    // fails reports in ECX.
    set.r32.eax = regs->r32.eax;
    set.r32.edx = regs->r32.edx;
    set.r32.ecx = regs->r32.ecx;
    set.r32.ebx = static_cast<std::uint32_t>(code);
    set.r32.esi = 0;
    set.r32.edi = 0;
    set.r32.ebp = returnAddress;
    SetRegisters(&set);
    int ran = CallFunction(0);
    GetRegisters(regs);
    if (regs->r32.ecx != 0) ran = 0;
#else
    set.r64.rcx = regs->r64.rcx;
    set.r64.rdx = regs->r64.rdx;
    set.r64.r8 = regs->r64.r8;
    set.r64.r9 = regs->r64.r9;
    set.r64.rbx = 0;
    set.r64.rdi = 0;
    set.r64.rbp = returnAddress;
    set.r64.rip = code;
    SetRegisters(&set);
    int ran = CallFunction(code);
    GetRegisters(regs);
#endif
    ReleaseStackSpace(mark);
    DoneFuncCall();
    return ran ? 0 : 1;
}

int Destroy(std::uint64_t address, TypeRecord* type) {
    std::uint64_t count = 1;
    TypeRecord* element = type;
    while (element->form == kFormArray) {
        TypeRecord* index = element->arr.indexType;
        count *= static_cast<std::uint64_t>(index->ord.high - index->ord.low + 1);
        element = element->arr.elementType;
    }
    const bool one = count == 1;
    dbeval32::REGISTERS regs{};
    auto withTypeInfo = [&](const char* single) {
        std::uint64_t typeInfo = TypeInfoOf(element);
        // Without type information the helper cannot walk the value: it is left as it is.
        if (!typeInfo) return 0;
        return one ? CallWith(single, address, typeInfo, 0, &regs)
                   : CallWith("@FinalizeArray", address, typeInfo, count, &regs);
    };
    auto strings = [&](const char* single, const char* several) {
        return one ? CallWith(single, address, 0, 0, &regs) : CallWith(several, address, count, 0, &regs);
    };
    switch (element->form) {
        case kFormDynArray: return withTypeInfo("@DynArrayClear");
        case kFormAnsiString: return strings("@LStrClr", "@LStrArrayClr");
        case kFormWideString: return strings("@WStrClr", "@WStrArrayClr");
        case kFormUnicodeString: return strings("@UStrClr", "@UStrArrayClr");
        case kFormInterface: return one ? CallWith("@IntfClear", address, 0, 0, &regs) : withTypeInfo(nullptr);
        case kFormRecord:
        case kFormObject: return withTypeInfo("@FinalizeRecord");
        case kFormVariant: return one ? CallWith("@VarClr", address, 0, 0, &regs) : withTypeInfo(nullptr);
        default: InternalError("B", kBDestroyForm);
    }
}

void CleanupDebuggeeTemps() {
    for (auto* temp = static_cast<DebuggeeTemp*>(processState.temporaries); temp; temp = temp->next)
        Destroy(temp->address, temp->type);
    processState.temporaries = nullptr;
}

void EvaluateIs(const ExprValue* object, const ExprValue* cls, ExprValue* result) {
    dbeval32::REGISTERS regs{};
    int failed = CallWith("@IsClass", HeldPointer(*object), HeldPointer(*cls), 0, &regs);
    result->location = {};
    result->error = 0;
    // The answer is a Boolean in AL; the rest of the accumulator is whatever the helper left there.
    result->value = failed ? 0 : HelperAnswer(regs) & 0xFF;
}

void EvaluateCast2(const ExprValue* cls, const ExprValue* intf, ExprValue* result) {
    dbeval32::REGISTERS regs{};
    int failed = CallWith("@SafeIntfAsClass", HeldPointer(*intf), HeldPointer(*cls), 0, &regs);
    result->location = {};
    result->error = 0;
    SetHeldPointer(result, failed ? 0 : HelperAnswer(regs));
}

std::uint64_t GetUserMem(std::uint64_t size) {
    dbeval32::REGISTERS regs{};
    int failed = CallWith("@GetMem", size, 0, 0, &regs);
    errStatus = failed ? 1 : 0;
    return failed ? 0 : HelperAnswer(regs);
}

void IntfCast(ExprValue* source, TypeRecord* interfaceType, ExprValue* result) {
    std::uint64_t from = 0;
    if (source->location.kind != kLocNowhere && !source->isReference) {
        if (int r = FetchFromAddress(&from, &source->location, kTargetPointerBytes)) {
            result->error = r;
            return;
        }
    } else {
        from = HeldPointer(*source);
    }
    result->type = interfaceType;
    result->location = {};
    if (!from) {
        SetHeldPointer(result, 0);
        return;
    }
    std::uint64_t block = GetUserMem(kTargetPointerBytes);
    static const std::uint8_t nil[8] = {};
    if (!block || UserMemPut(block, nil, kTargetPointerBytes) != 0) {
        result->error = kValueNotAvailable;
        return;
    }
    // An assignment to the new block: the helper gets the interface's GUID beside the source.
    ExprValue word{};
    word.type = interfaceType;
    SetHeldPointer(&word, from);
    result->location = {kLocDebuggee, 0, block};
    if (CallAsgProc("@IntfCast", result, &word) != 0) {
        result->location = {};
        result->error = kValueNotAvailable;
        return;
    }
    FetchValue(result);
}

void InstallDebuggeeTemporaryServices() {
    evaluatorOperationServices.cleanupTemps = CleanupDebuggeeTemps;
    evaluatorServices.evaluateTakeAddress = EvaluateTakeAddress;
}
