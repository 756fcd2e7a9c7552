// Visibility answers, hint-directive warnings, use counts and the could-not-use message.

#include "symbol_access.h"

#include <cstring>

#include "attributes.h"
#include "diagnostics.h"
#include "helpers.h"
#include "lookup_services.h"
#include "members.h"
#include "memory.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

// Decides whether a found symbol may be used from a given place and records that it was used. The
// two Mark functions count the use, add a reference entry and end in CheckAccess, which gives the
// hint warnings not already covered by the surroundings. CheckFieldVisible only answers yes or no
// and reports nothing. IdentError words its message from deniedSym and deniedType, which stay set
// until ClearIdentErrorInfo is called.
constexpr std::int32_t kMsgPrivateSymbol = ErrId(443);    // E2361
constexpr std::int32_t kMsgProtectedSymbol = ErrId(444);  // E2362

// Indexes of the hint warnings (x1000 to x1003).
enum : int { kWarnDeprecated = 0, kWarnLibrary = 1, kWarnPlatform = 2, kWarnExperimental = 3 };
constexpr std::uint32_t kHintBits = kSymExDeprecated | kSymExPlatform | kSymExLibrary | kSymExExperimental;

UnitRecord* CurUnit() { return symtabState.curUnit; }

// Null gives no bits, so callers can pass a missing context, unit symbol or type symbol unchecked.
std::uint32_t HintBitsOf(const Symbol* sym) { return sym ? GetSymFlagsEx(sym) & kHintBits : 0; }

bool IsRoutine(const Symbol* s) { return s->kind == kSymProc || s->kind == kSymForwardProc; }
bool IsMethod(const Symbol* s) { return s->kind >= kSymMethod && s->kind <= kSymDestructor; }

// The declaration a routine or method of an instance stands for.
Symbol* GenericDeclaration(Symbol* sym) {
    if (IsRoutine(sym)) return FindGenericMethodSym(sym);
    if (IsMethod(sym)) return FindMethodInGenericType(sym);
    return sym;
}

// The unit whose zone holds a record; none for shared records outside every unit.
UnitRecord* RecordUnit(const void* p) {
    HZDesc* zone = HZFindPtr(p);
    return zone && zone != heapZone ? reinterpret_cast<UnitRecord*>(zone->user) : nullptr;
}

bool NestedIn(TypeRecord* type, TypeRecord* outer) {
    // The walk starts at the type itself, so a type counts as nested in itself.
    for (TypeRecord* t = type; t; t = t->outerType)
        if (t == outer) return true;
    return false;
}

}  // namespace

void CheckAccess(Symbol* sym, Symbol* context) {
    if (!sym) return;
    sym = GenericDeclaration(sym);
    std::uint32_t bits = HintBitsOf(sym);
    if (!bits) return;
    // Using something deprecated inside something equally deprecated says nothing new.
    bits &= ~HintBitsOf(context);
    // Each enclosing unit, scope owner and type takes away the hints it carries itself: a
    // deprecated platform symbol used in a deprecated unit warns only about the platform.
    if (CurUnit()) bits &= ~HintBitsOf(CurUnit()->unitSym);
    for (Scope* scope = symtabState.curScope; scope && bits; scope = scope->outer) bits &= ~HintBitsOf(scope->owner);
    if (symtabState.contextType) bits &= ~HintBitsOf(symtabState.contextType->typeSym);
    if (bits & kSymExDeprecated) {
        const char* text = GetSymMessage(sym);
        if (text && *text) {
            std::int32_t mark = HZSize(heapZone);
            std::size_t n = std::strlen(text);
            // The five extra bytes are the three of the opening colon, space and quote, the
            // closing quote and the NUL; a text of 5 characters takes 10.
            auto* extra = static_cast<char*>(HZAlloc(heapZone, static_cast<std::int32_t>(n + 5)));
            std::memcpy(extra, ": '", 3);
            std::memcpy(extra + 3, text, n);
            std::memcpy(extra + 3 + n, "'", 2);
            Warn(kWarnDeprecated, sym->name, extra);
            // The text must stay allocated until Warn has read it, so the heap is cut back only
            // here.
            HZShrink(heapZone, mark);
        } else {
            Warn(kWarnDeprecated, sym->name, "");
        }
    }
    if (bits & kSymExLibrary) Warn(kWarnLibrary, sym->name);
    if (bits & kSymExPlatform) Warn(kWarnPlatform, sym->name);
    if (bits & kSymExExperimental) Warn(kWarnExperimental, sym->name);
}

bool MethodSlotVisible(const Symbol* method, const TypeRecord* descendant) {
    if (method->kind < kSymMethod || method->kind > kSymDestructor) return true;
    // In a method's flags the top two bits tell the binding, not the hidden and interface marks
    // they are for other symbols. With a virtualCount of 5, a virtual method in slot 4 is visible
    // and one in slot 5 is not.
    std::uint8_t binding = method->flags & 0xC0;
    if (binding == 0x40) return method->slot < descendant->st.virtualCount;
    if (binding == 0x80) return descendant->st.cls.nextDynamic < method->slot;
    return true;
}

bool IsClassProtectedScope(TypeRecord* context, TypeRecord* type, TypeReplaceList** replaceList) {
    if (!context) return false;
    // A helper has the protected access of the type it extends, so the ancestry test starts from
    // that type.
    if (context->form == kFormHelper && context->st.cls.extendedType) context = context->st.cls.extendedType;
    return GetContainingDescendantEx(context, type, replaceList) != nullptr;
}

bool CheckFieldVisible(TypeRecord* type, Symbol* member, UnitRecord* unit, TypeRecord* context) {
    if (!type) type = GetContainerType(member);
    if (!type) return false;
    bool declaredInUnit = GetTypeUnit(type) == unit;
    switch (member->memberFlags & 0x0F) {
        case kVisPrivate:
            // Plain private is open to the whole declaring unit; elsewhere it falls through to the
            // strict rule, which asks for a context nested in the type.
            if (declaredInUnit) return true;
            [[fallthrough]];
        case kVisStrictPrivate: return context && NestedIn(context, type);
        case kVisProtected:
            if (declaredInUnit) return true;
            if (!context) return false;
            [[fallthrough]];
        case kVisStrictProtected: {
            if (!context) return false;
            // Code nested in the declaring type sees the member at once; the slot test applies
            // only to descendants.
            if (NestedIn(context, type)) return true;
            if (!IsClassProtectedScope(context, type, nullptr)) return false;
            if (member->kind < kSymMethod || member->kind > kSymDestructor) return true;
            TypeRecord* seenFrom =
                context->form == kFormHelper && context->st.cls.extendedType ? context->st.cls.extendedType : context;
            TypeRecord* descendant = GetContainingDescendantEx(seenFrom, type, nullptr);
            return descendant && MethodSlotVisible(member, descendant);
        }
        // The remaining named visibilities, 1, 5 and 13, are all odd and pass; an even leftover
        // such as 4 is refused.
        default: return (member->memberFlags & 0x01) != 0;
    }
}

void MarkMethodUsed(Symbol* method, std::int32_t position) {
    if (method->kind == kSymOverloadSet && lookupServices.overloadSetMethod) {
        if (Symbol* m = lookupServices.overloadSetMethod(method)) method = m;
    }
    method = GenericDeclaration(method);
    // This comes after the step to the generic declaration, so uses of instances add up on the
    // declaration. Only methods whose type record lies in the current unit are counted.
    if (method->type && RecordUnit(method->type) == CurUnit()) CountMemberUse(method);
    AddReference(method, 0, position, 2);
    CheckAccess(method, nullptr);
}

void MarkMemberUsed(Symbol* member, TypeRecord* type, Symbol* context) {
    if (type && GetTypeUnit(type) == CurUnit()) {
        CountMemberUse(member);
        AddReference(type->typeSym, member->memberNo, 0, 2);
    } else if (type) {
        // A type of another unit is referenced through its import symbol and its member's use
        // count is left alone. With no type at all, only the hint check below runs.
        AddReference(ImportTypeSymbol(type), member->memberNo, 0, 2);
    }
    CheckAccess(member, context);
}

void IdentError(std::int32_t messageId, const char* name) {
    if (!deniedSym) {
        Error(messageId, name);
        return;
    }
    const char* typeName = deniedType && deniedType->typeSym ? deniedType->typeSym->name : "";
    std::uint8_t vis = deniedSym->memberFlags & 0x0F;
    // The strict forms differ from the plain ones only in bit 8, so 0 and 8 count as private here
    // and 2 and 10 as protected below.
    if ((vis & 0x07) == 0)
        Error(kMsgPrivateSymbol, typeName, deniedSym->name);
    else if (vis & 0x02)
        Error(kMsgProtectedSymbol, typeName, deniedSym->name);
    else
        InternalError("SY", kSyIdentErrorVisibility);
}

void ClearIdentErrorInfo() {
    // A leftover deniedSym would make the next IdentError blame the old member and ignore the
    // message it was given.
    deniedSym = nullptr;
    deniedType = nullptr;
}
