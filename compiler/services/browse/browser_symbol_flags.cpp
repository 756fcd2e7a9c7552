// The browser's flag word of a symbol.

#include "browser_symbol_flags.h"

#include "attributes.h"
#include "browser_containing_unit.h"
#include "browser_routine_results.h"
#include "browser_symbol_owner.h"
#include "browser_type_codes.h"
#include "diagnostics.h"
#include "managed_types.h"
#include "property_descriptor.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"

namespace {

// One past the last symbol kind: the token pseudo-symbols of code insight.
constexpr std::uint8_t kTokenSymKind = kSymKindCount;
constexpr std::uint32_t kFlagsMainBlock = 0x200, kFlagsHiddenRoutine = 0x400;
// PropertyBits reads this smallest 32-bit value as the absence of a default.
constexpr std::int32_t kNoPropertyDefault = static_cast<std::int32_t>(0x80000000u);

const TypeRecord* FlagsProcType(const Symbol* s) {
    return s->type && s->type->form == kFormProcedure ? s->type : nullptr;
}

std::uint32_t RoutineTypeFlags(const Symbol* s) {
    const TypeRecord* t = FlagsProcType(s);
    return t ? t->proc.routineFlags : 0;
}

// Both range tests depend on the order of the kind values: a kind inserted between the bounds
// becomes a routine or a method here.
bool IsRoutineSymKind(std::uint8_t kind) { return kind >= kSymProc && kind <= kSymStdProc; }
bool IsMethodSymKind(std::uint8_t kind) { return kind >= kSymMethod && kind <= kSymDestructor; }

// Methods, constructors, destructors and routines whose procedure type is a method's.
bool IsMethodLike(const Symbol* s) {
    return IsMethodSymKind(s->kind) || (IsRoutineSymKind(s->kind) && (RoutineTypeFlags(s) & kProcFlagMethod));
}

bool IsEnumerationType(const TypeRecord* t) { return t && t->form == kFormEnum; }

std::uint32_t BaseValue(const Symbol* s) {
    switch (s->kind) {
        case kSymVar:
        case kSymResult:
        case kSymAbsolute:
        case kSymClassVarStorage: return 3;
        case kSymValParam:
        case kSymVarParam: return 9;
        case kSymConst:
        case kSymTypedConst:
        case kSymResString:
            // A constant starts at 1 and gets 3, the value of variables, when kParamNotConst is
            // set. One of an enumeration type also gets the member bit.
            return ((s->flags & kParamNotConst) ? 3 : 1) | (IsEnumerationType(s->type) ? kBrFlagMember : 0);
        case kSymProc:
            // Main blocks and hidden routines must leave before the function test; they share one
            // base value whether or not they return something.
            if (RoutineTypeFlags(s) & (kFlagsMainBlock | kFlagsHiddenRoutine)) return 0x4006;
            return RoutineIsFunction(s) ? 5 : 4;
        case kSymForwardProc:
        case kSymExternalProc:
        case kSymStdProc: return RoutineIsFunction(s) ? 5 : 4;
        case kSymField:
        case kSymClassVar: return 0x13;
        case kSymMethod:
        case kSymConstructor:
        case kSymDestructor: return (RoutineIsFunction(s) ? 5 : 4) | kBrFlagMember;
        case kSymProperty: return 0x18;
        case kSymType: return 2;
        case kSymLabel: return 7;
        case kSymUnit: return 0x26;
        case kSymNamespace: return 0x4026;
        case kTokenSymKind: return kBrFlagToken | ((s->flags & 0x01) ? kBrFlagTokenClass : 0);
        default: return 0;
    }
}

std::uint32_t FormBits(const TypeRecord* t) {
    if (!t) return 0;
    switch (t->form) {
        case kFormClass:
        case kFormClassRef:
        case kFormObject: return 0xE0;
        case kFormProcedure: return 0x20;
        case kFormRecord: return 0x60;
        // An interface answers 0x80000E0, or 0xC0000E0 when intfFlags has 0x40. The added bit
        // 0x4000000 is also kBrFlagOverload, so its meaning depends on what kind of symbol the
        // word describes.
        case kFormInterface: return 0x80000E0 | ((t->st.intf.intfFlags & 0x40) ? 0xC000000 : 0);
        default: return 0;
    }
}

std::uint32_t VisibilityBits(std::uint8_t memberFlags) {
    std::uint8_t visibility = memberFlags & 0x0F;
    std::uint32_t bits = 0;
    // Bit 3 is left out of this test, so the values 0 and 8 both read as private. The strict pair
    // gets kBrFlagStrict on top of these bits, not instead of them.
    if (!(visibility & 0x07)) bits |= kBrFlagPrivate;
    if (visibility & 0x02) bits |= kBrFlagProtected;
    if (visibility == kVisPublished) bits |= kBrFlagPublished;
    if (visibility == kVisStrictPrivate || visibility == kVisStrictProtected) bits |= kBrFlagStrict;
    return bits;
}

std::uint32_t ParameterBits(const Symbol* s) {
    bool writable = (s->flags & kParamNotConst) != 0;
    if (!writable) {
        std::uint32_t bits = kBrFlagReadOnly;
        if (s->kind == kSymVarParam && (s->flags & kParamRef)) bits |= kBrFlagConstRef;
        return bits;
    }
    // Out is tested before the kind, otherwise a kSymVarParam with kParamOut would answer
    // read-write. Access is a two-bit field: write-only 0xC000 contains both 0x4000 and 0x8000, so
    // readers must mask with 0xC000 and compare the result.
    if (s->flags & kParamOut) return kBrFlagWriteOnly;
    return s->kind == kSymVarParam ? kBrFlagReadWrite : 0;
}

std::uint32_t RoutineBits(const Symbol* s) {
    std::uint32_t flags = RoutineTypeFlags(s);
    std::uint32_t bits = 0;
    // An abstract virtual method that returns a value and has Self ends up with base 0x15, form
    // bits 0x20, abstract 0x1000 and virtual 0x200, together 0x1235 before visibility is added.
    if (IsMethodLike(s)) {
        bits |= kBrFlagMember;
        if (flags & kProcFlagAbstract) bits |= kBrFlagAbstract;
        switch ((s->flags >> 6) & 3) {
            case 1: bits |= kBrFlagVirtual; break;
            case 2:
            case 3: bits |= kBrFlagDynamic; break;
            default: break;
        }
    }
    // For a routine the read-write bit means variable arguments, not access.
    if (IsRoutineSymKind(s->kind) && (flags & kProcFlagVarargs)) bits |= kBrFlagReadWrite;
    if (s->kind == kSymConstructor || (IsRoutineSymKind(s->kind) && (flags & kProcFlagConstructor)))
        bits |= kBrFlagConstructor;
    if (s->kind == kSymDestructor || (IsRoutineSymKind(s->kind) && (flags & kProcFlagDestructor)))
        bits |= kBrFlagDestructor;
    // The test is for a missing Self, so ordinary routines outside a class are marked static too.
    if (FlagsProcType(s) && !(flags & kProcFlagHasSelf)) bits |= kBrFlagStatic;
    if (flags & kProcFlagOverload) bits |= kBrFlagOverload;
    return bits;
}

// A property is described by its consolidated type (the value type when it is indexed) and by
// the accessors it has.
std::uint32_t PropertyBits(Symbol* s) {
    TypeRecord* owner = OwningTypeRecord(s);
    // The owner is needed for the consolidation and for the dispinterface test below. The error is
    // caught by the trap in BrowserGetSymbolFlags; SymbolFlags itself sets none.
    if (!owner) InternalError("BR", kBrPropertyWithoutOwner);
    Symbol* accessors[kPropAccessorPlaces] = {};
    TypeRecord* t = ConsolidateProperty(owner, s, accessors);
    std::uint32_t bits = 0;
    if (t && t->form == kFormProcedure) {
        // A procedure type of size 0 describes an indexed property, and its result is the value
        // type. A non-zero size means the value itself is procedural, so t stays and FormBits adds
        // 0x20.
        if (t->size == 0) {
            bits |= kBrFlagIndexed;
            t = t->proc.resultType;
        } else {
            bits |= kBrFlagProceduralProperty;
        }
    }
    bits |= FormBits(t);
    // The cases must exclude each other: or-ing read-only and read-write together would yield
    // write-only. With neither accessor the field stays 0.
    if (accessors[kPropRead] && accessors[kPropWrite])
        bits |= kBrFlagReadWrite;
    else if (accessors[kPropRead])
        bits |= kBrFlagReadOnly;
    else if (accessors[kPropWrite])
        bits |= kBrFlagWriteOnly;
    const PropDesc* desc = PropDescOf(s);
    bool dispatchOwner = owner->form == kFormInterface && (owner->st.intf.intfFlags & kIntfDispinterface);
    // Properties of a dispinterface do not report a default, whatever their descriptor holds.
    if (desc && desc->defaultValue != kNoPropertyDefault && !dispatchOwner) bits |= kBrFlagHasDefault;
    return bits;
}

struct FlagsRequest {
    Symbol* symbol;
    std::uint32_t flags;
};

}  // namespace

std::uint32_t SymbolFlags(Symbol* s) {
    if (!s) return 0;
    std::uint32_t bits = BaseValue(s);
    // Properties take their form bits from the consolidated type, so they must not also pass
    // through the GetType branch.
    if (s->kind == kSymProperty) {
        bits |= PropertyBits(s);
    } else {
        bits |= FormBits(GetType(s));
        if (s->kind == kSymConst && IsEnumerationType(s->type)) bits |= kBrFlagMember;
        if (s->kind == kSymValParam || s->kind == kSymVarParam) bits |= ParameterBits(s);
        if (IsRoutineSymKind(s->kind) || IsMethodSymKind(s->kind)) bits |= RoutineBits(s);
    }
    // This runs for every kind, so a symbol whose memberFlags are 0 gets the private bit: a plain
    // integer variable answers 3 | 0x100 = 0x103.
    bits |= VisibilityBits(s->memberFlags);
    if (s->memberFlags & kMemberClass) bits |= kBrFlagStatic;
    // Token pseudo-symbols lie one past the real kinds and are kept away from the attribute
    // lookup.
    if (s->kind < kSymKindCount && TestSymFlagsEx(s, 0x01)) bits |= kBrFlagAttributeFlag;
    return bits;
}

extern "C" std::uint32_t QX_HOSTCALL BrowserGetSymbolFlags(Symbol* sym) {
    FlagsRequest request{sym, 0};
    // The request struct carries the symbol in and the word out through the trap's void pointer.
    // After an error the word is dropped and 0 returned.
    int trapped = UnwindProtect(
        [](void* arg) -> int {
            auto* r = static_cast<FlagsRequest*>(arg);
            r->flags = SymbolFlags(r->symbol);
            return 0;
        },
        &request);
    return trapped ? 0 : request.flags;
}
