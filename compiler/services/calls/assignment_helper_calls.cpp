// The run-time's assignment helpers called in the debuggee.

#include "assignment_helper_calls.h"

#include <algorithm>
#include <cstring>

#include "debug_symbol_services.h"
#include "debuggee_access.h"
#include "debuggee_call_values.h"
#include "debuggee_temporaries.h"
#include "debuggee_values.h"
#include "debuggee_values_read.h"
#include "diagnostics.h"
#include "evaluator_client.h"
#include "expression_values.h"
#include "memory.h"
#include "register_cache.h"
#include "string_conversions.h"
#include "symbol.h"
#include "target_pointer.h"
#include "type_records.h"
#include "x86_call_arguments.h"

namespace {

// Internal errors of assignment helper calls (tag "B").
enum : int {
    kBAsgDestinationLocation = 1691,
    kBAsgSourceForm = 1692,
};

#ifndef QX_TARGET_X86
// Where a real source goes: XMM1, the register of the second argument.
constexpr std::int32_t kSourceXmm = 1;
#endif

// The debuggee word of a pointer-like value (an Int64 is 8 bytes whatever the target): read from
// its location when it has one, else its cell (in the x86 build a pointer is the value word).
int PointerWord(ExprValue* value, std::uint64_t* word) {
    *word = 0;
    TypeRecord* t = UnderlyingType(value->type);
    std::int32_t size = t && t->form == kFormInt64 ? 8 : kTargetPointerBytes;
    if (value->location.kind != kLocNowhere && !value->isReference) {
        if (int r = FetchFromAddress(word, &value->location, size)) {
            value->error = r;
            return 1;
        }
        return 0;
    }
    // A 4-byte pointer is the value word, or the cell of a value read from a location.
    *word = size == 4 ? PointerOfValue(*value, t) & 0xFFFFFFFFu : VDGetValue64(*value);
    return 0;
}

// The address of a Variant: its own in debuggee memory, else that of a copy on the debuggee stack.
int VariantAddress(ExprValue* value, TypeRecord* t, std::uint64_t* address) {
    *address = 0;
    if (value->location.kind == kLocDebuggee) {
        *address = value->location.address;
        return 0;
    }
    auto* bytes = static_cast<std::uint8_t*>(ExprAllocZ(t->size));
    if (value->location.kind != kLocNowhere) {
        if (int r = FetchFromAddress(bytes, &value->location, t->size)) {
            value->error = r;
            return 1;
        }
    } else if (const void* held = ValuePtr(*value)) {
        std::memcpy(bytes, held, static_cast<std::size_t>(t->size));
    }
    *address = CopyToUserStack(bytes, t->size);
    return *address ? 0 : 1;
}

struct HelperArguments {
    std::uint64_t rdx = 0;
    std::uint64_t r8 = 0;
    std::uint64_t r9 = 0;
    std::uint64_t xmm = 0;
};

// R8 and R9: what the destination's form, and a character-array source, tell the helper.
int ThirdAndFourth(TypeRecord* dt, TypeRecord* st, HelperArguments* a) {
    switch (dt->form) {
        case kFormInterface:
            a->r8 = CopyToUserStack(dt->st.intf.guid, 16);
            if (!a->r8) return 1;
            break;
        case kFormAnsiString: a->r8 = StringTypeCodePage(dt); break;
        // The helper may fill the whole string: its declared maximum, not the current length.
        case kFormShortString: a->r8 = static_cast<std::uint64_t>(dt->size - 1); break;
        default: break;
    }
    if (std::int32_t width = CharArrayWidth(st)) {
        std::uint64_t characters = static_cast<std::uint64_t>(st->size / width);
        // A ShortString takes no more than its maximum length, whatever the array holds.
        a->r8 = dt->form == kFormShortString ? std::min(characters, a->r8) : characters;
        if (dt->form == kFormAnsiString) a->r9 = StringTypeCodePage(dt);
    }
    return 0;
}

// RDX (or XMM1 for a real): the source as its form passes it.
int SourceArgument(ExprValue* source, TypeRecord* st, HelperArguments* a) {
    switch (st->form) {
        case kFormBoolean:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
            a->rdx =
                static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(ValueLow32(*source))));
            return 0;
        case kFormPointer:
        case kFormDynArray:
        case kFormClass:
        case kFormInterface:
        // An Int64 for "@VarFromInt64": its 8 bytes, as the helper's second argument.
        case kFormInt64: return PointerWord(source, &a->rdx);
        case kFormAnsiChar: {
            // A one-character ShortString.
            const std::uint8_t image[2] = {1, static_cast<std::uint8_t>(ValueLow32(*source))};
            a->rdx = CopyToUserStack(image, 2);
            return a->rdx ? 0 : 1;
        }
        case kFormShortString: return ArgumentAddress(source, &a->rdx);
        // A located string passes the reference its variable holds; a held one a copy's characters.
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: return ArgumentWord(source, &a->rdx);
        case kFormArray:
            if (source->location.kind != kLocDebuggee) return 1;
            a->rdx = source->location.address;
            return 0;
        case kFormVariant: return VariantAddress(source, st, &a->rdx);
#ifdef QX_TARGET_X86
        // A real travels on the stack, in its own format.
        case kFormReal: return 0;
#else
        case kFormReal: return ArgumentWord(source, &a->xmm);
#endif
        default: InternalError("B", kBAsgSourceForm);
    }
}

int DoCallAsgProc(const char* helper, ExprValue* destination, ExprValue* source, bool temporary) {
    auto fail = [source]() {
        if (!source->error) source->error = kValueNotAvailable;
        return 1;
    };
    Symbol* routine = FindCompilerHelpers(helper);
    if (!routine) return fail();
    ValueLocation at{};
    if (CvtLinkAddrToAddress(routine, routine->value, &at) != 0 || at.kind != kLocDebuggee) return fail();
    std::uint64_t code = at.address;
    RefreshRegs();
    dbeval32::ADDRESS returnAddress = StartFuncCall();
    if (!returnAddress) return fail();

    int failed = 0;
    if (temporary && ReserveTemp(destination) != 0) failed = 1;
    if (!failed && destination->location.kind != kLocDebuggee) InternalError("B", kBAsgDestinationLocation);
    TypeRecord* dt = UnderlyingType(destination->type);
    TypeRecord* st = UnderlyingType(source->type);
    HelperArguments a;
    if (!failed && (!dt || !st || ThirdAndFourth(dt, st, &a) != 0 || SourceArgument(source, st, &a) != 0)) failed = 1;

#ifdef QX_TARGET_X86
    // EAX the destination, EDX the source, ECX the third argument; a fourth argument, or a real
    // source, is pushed.
    std::uint8_t area[kX86ArgArea] = {};
    std::int32_t size = 0;
    if (!failed && st && st->form == kFormReal) size = PushValue32(source, area, size, false, &failed);
    if (!failed && a.r9) size = PushConstant32(static_cast<std::uint32_t>(a.r9), area, size, false);
    std::uint64_t top = 0;
    if (!failed && size > 0) {
        top = ReserveStackSpace(static_cast<std::uint32_t>(size));
        if (!top || UserMemPut(top - static_cast<std::uint64_t>(size), area, size) != 0) failed = 1;
    }
    dbeval32::REGISTERS regs{};
    GetRegisters(&regs);
    regs.r32.eax = static_cast<std::uint32_t>(destination->location.address);
    regs.r32.edx = static_cast<std::uint32_t>(a.rdx);
    regs.r32.ecx = static_cast<std::uint32_t>(a.r8);
    regs.r32.ebx = static_cast<std::uint32_t>(code);
    regs.r32.esi = static_cast<std::uint32_t>(size / 4);
    regs.r32.edi = static_cast<std::uint32_t>(top - static_cast<std::uint64_t>(size));
    regs.r32.ebp = returnAddress;
    SetRegisters(&regs);
    if (!failed && !CallFunction(0)) failed = 1;
    if (failed) CallFunction(returnAddress);
    GetRegisters(&regs);
    if (regs.r32.ecx != 0) failed = 1;
#else
    dbeval32::REGISTERS regs{};
    GetRegisters(&regs);
    regs.r64.rcx = destination->location.address;
    regs.r64.rdx = a.rdx;
    regs.r64.r8 = a.r8;
    regs.r64.r9 = a.r9;
    if (st && st->form == kFormReal)
        std::memcpy(reinterpret_cast<std::uint8_t*>(&regs) + kRecXmm0 + 16 * kSourceXmm, &a.xmm, 8);
    regs.r64.rdi = 0;
    regs.r64.rbp = returnAddress;
    regs.r64.rbx = 0;
    regs.r64.rip = code;
    SetRegisters(&regs);
    if (!failed && !CallFunction(code)) failed = 1;
    GetRegisters(&regs);
#endif
    DoneFuncCall();
    return failed ? fail() : 0;
}

}  // namespace

std::int32_t CharArrayWidth(TypeRecord* t) {
    if (!t || t->form != kFormArray || t->size <= 0) return 0;
    TypeRecord* element = UnderlyingType(t->arr.elementType);
    if (!element || !t->arr.indexType) return 0;
    if (element->form == kFormAnsiChar) return 1;
    if (element->form == kFormWideChar) return 2;
    return 0;
}

bool ZeroBasedArray(TypeRecord* t) { return t && t->arr.indexType && t->arr.indexType->ord.low == 0; }

int CallAsgProc(const char* helper, ExprValue* destination, ExprValue* source) {
    return DoCallAsgProc(helper, destination, source, false);
}

int CallAsgProcTmp(const char* helper, ExprValue* destination, ExprValue* source) {
    return DoCallAsgProc(helper, destination, source, true);
}
