// Type codes of the browser and the type it reads for a symbol.

#include "browser_type_codes.h"

#include <cstdint>

#include "browser_symbol_owner.h"
#include "browser_units.h"
#include "diagnostics.h"
#include "managed_types.h"
#include "name_hash.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

std::uint8_t TypeCodeOfInteger(std::uint16_t rangeClass) {
    switch (rangeClass) {
        case 0x55:
        case 0xFF: return 6;
        case 0xFE: return 7;
        case 0x54:
        case 0xFC: return 8;
        case 0xF8: return 9;
        case 0x50:
        case 0xF0:
        case 0x100:
        case 0x150:
        case 0x300: return 10;
        case 0xE0:
        case 0x200:
        case 0x2E0: return 11;
        default: return 0;
    }
}

std::uint8_t TypeCodeOfInt64(std::uint16_t rangeClass) {
    switch (rangeClass) {
        case 0x40:
        case 0xC0:
        case 0x100:
        case 0x140:
        case 0x300: return 12;
        case 0x80:
        case 0x200:
        case 0x280: return 13;
        default: return 0;
    }
}

// The symbol is TDateTime as the System unit declares it (an import entry counts for its origin).
bool IsSystemDateTime(Symbol* typeSym) {
    if (!typeSym || NameCmp(typeSym->name, "TDateTime") != 0) return false;
    if ((static_cast<std::uint8_t>(typeSym->level) & 0x80) && typeSym->value)
        typeSym = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(typeSym->value));
    HZDesc* zone = GetUnitHZ(typeSym);
    UnitRecord* unit = zone ? GetHZUnit(zone) : nullptr;
    return BrowserUnitAccepted(unit) && unit->unitSym && NameCmp(unit->unitSym->name, "System") == 0;
}

std::uint8_t TypeCodeOfReal(const TypeRecord* t) {
    switch (t->real.subtype) {
        case kReal48: return 22;
        case kRealSingle: return 18;
        case kRealDouble: return IsSystemDateTime(t->typeSym) ? 24 : 19;
        case kRealExtended: return 20;
        case kRealComp: return t->real.scale ? 23 : 21;
        default: return 0;
    }
}

struct PropertyTypeRequest {
    Symbol* property;
    TypeRecord* type;
};

// The type a property declared without one takes from its owner's ancestors; the search may
// fail with an internal error, which its own trap keeps inside.
TypeRecord* ConsolidatedPropertyType(Symbol* property) {
    PropertyTypeRequest request{property, nullptr};
    UnwindProtect(
        [](void* arg) -> int {
            auto* r = static_cast<PropertyTypeRequest*>(arg);
            if (TypeRecord* owner = OwningTypeRecord(r->property))
                r->type = ConsolidateProperty(owner, r->property, nullptr);
            return 0;
        },
        &request);
    return request.type;
}

}  // namespace

TypeRecord* GetType(Symbol* s) {
    if (!s) return errorType;
    switch (s->kind) {
        case kSymNamespace:
        case kSymUnit:
        case kSymLabel: return errorType;
        default: break;
    }
    if (s->kind >= kSymKindCount) return s->type ? s->type : errorType;
    TypeRecord* t = s->type;
    if (!t && s->kind == kSymProperty) t = ConsolidatedPropertyType(s);
    return t ? t : errorType;
}

std::uint8_t TypeCodeOf(const TypeRecord* t) {
    if (!t || t == errorType) return 0;
    switch (t->form) {
        case kFormUntyped: return 1;
        case kFormBoolean: return 2;
        case kFormAnsiChar: return 3;
        case kFormWideChar: return 4;
        case kFormEnum: return 5;
        case kFormInteger: return TypeCodeOfInteger(t->ord.rangeMask);
        case kFormPointer: return 14;
        case kFormDynArray: return 38;
        case kFormClass: return 15;
        case kFormClassRef: return 16;
        case kFormProcedure: return (t->proc.routineFlags & kProcFlagOfObject) ? 37 : 17;
        case kFormInt64: return TypeCodeOfInt64(t->ord.rangeMask);
        case kFormReal: return TypeCodeOfReal(t);
        case kFormHelper: return 41;
        case kFormTypeParam: return 42;
        case kFormInstantiated: return 43;
        default: return t->form >= kFormSet && t->form <= kFormText ? static_cast<std::uint8_t>(t->form + 12) : 0;
    }
}

extern "C" std::uint8_t QX_HOSTCALL BrowserGetTypeCode(Symbol* sym) { return TypeCodeOf(GetType(sym)); }

extern "C" std::uint8_t QX_HOSTCALL BrowserGetTypeCodeType(TypeRecord* type) { return TypeCodeOf(type); }
