// Implements clauses: the property must be a readable, unindexed class property of class or
// interface type with a plain getter; each interface named must be one the class lists, and its
// entry records the property that implements it.

#include "implements_clauses.h"

#include <cstdint>

#include "declaration_messages.h"
#include "diagnostics.h"
#include "display_names.h"
#include "error_recovery.h"
#include "interface_entries.h"
#include "lookup_services.h"
#include "property_descriptor.h"
#include "routine_flags.h"
#include "scanner.h"
#include "symbol.h"
#include "type_compatibility.h"
#include "type_identifiers.h"
#include "type_records.h"
#include "method_binding_kinds.h"
#include "message_ids.h"

namespace {

// Reads the interface list of an implements clause and ties the property to the matching entries
// in the class's interface list. The property is checked once, before the names are read, and the
// outcome goes along to each attachment. Errors do not stop the parse: the remaining names are
// still read and checked, even outside a class, where nothing is attached.
constexpr std::int32_t kMsgDuplicateImplements = ErrId(339);      // E2257
constexpr std::int32_t kMsgImplementsOutsideClass = ErrId(340);   // E2258
constexpr std::int32_t kMsgImplementsPropertyType = ErrId(341);   // E2259
constexpr std::int32_t kMsgImplementsWithIndex = ErrId(342);      // E2260
constexpr std::int32_t kMsgImplementsUnreadable = ErrId(343);     // E2261
constexpr std::int32_t kMsgImplementsConvention = ErrId(344);     // E2262
constexpr std::int32_t kMsgImplementsDynamicGetter = ErrId(345);  // E2263
constexpr std::int32_t kMsgInterfaceNotMentioned = ErrId(347);    // E2265

// Marks a property without an index, so 0 and negative values such as -1 still count as an index.
constexpr std::int32_t kNoIndex = INT32_MIN;

// The form a type counts as: an instance's generic type's.
std::uint8_t FormOf(const TypeRecord* t) {
    if (t->form == kFormInstantiated && t->gen.genericType) return t->gen.genericType->form;
    return t->form;
}

// Relies on the symbol kinds being numbered in sequence from kSymProc to kSymExternalProc and from
// kSymMethod to kSymDestructor. A getter that is a field fails the test and so skips the
// convention and binding checks.
bool IsRoutine(const Symbol* s) {
    return ((s->kind >= kSymProc && s->kind <= kSymExternalProc) ||
            (s->kind >= kSymMethod && s->kind <= kSymDestructor)) &&
           s->type && s->type->form == kFormProcedure;
}

// Checks the property; false when it cannot implement anything.
bool CheckProperty(Symbol* property, TypeRecord* type) {
    // Cleared just for a missing getter or an unsuitable property type. The other errors are
    // reported but leave the property attachable.
    bool attachable = true;
    if (!type || type->form != kFormClass) Error(kMsgImplementsOutsideClass);
    PropDesc* desc = PropDescOf(property);
    if (desc && desc->index != kNoIndex) Error(kMsgImplementsWithIndex);
    Symbol* getter = desc ? desc->accessors[kPropRead] : nullptr;
    if (!getter) {
        Error(kMsgImplementsUnreadable);
        attachable = false;
    } else if (IsRoutine(getter)) {
        if (getter->type->proc.callConv != kCallRegister) Error(kMsgImplementsConvention, "REGISTER");
        if (getter->kind == kSymMethod && (getter->flags & kBindDynamic)) Error(kMsgImplementsDynamicGetter);
    }
    // A property without a type counts as the error type, which makes it unattachable without a
    // further message.
    TypeRecord* valueType = property->type ? property->type : errorType;
    std::uint8_t form = FormOf(valueType);
    if (form != kFormClass && form != kFormInterface) {
        if (valueType != errorType) Error(kMsgImplementsPropertyType);
        attachable = false;
    }
    return attachable;
}

// Attaches the property to the class's entry for the interface.
void Attach(Symbol* property, TypeRecord* type, TypeRecord* intf, bool attachable) {
    // Entries are matched by type identity, so naming an ancestor of a listed interface does not
    // find the descendant's entry.
    InterfaceEntry* entry = type->st.interfaces;
    while (entry && !TypesIdentical(entry->interfaceType, intf)) entry = entry->next;
    if (!entry) {
        ErrorWithScopedType(kMsgInterfaceNotMentioned, intf, type);
        return;
    }
    // The duplicate is reported, but the method goes on, so the later property is the one handed
    // to the entry.
    if (ImplementsPropertyOf(entry)) ErrorWithScopedType(kMsgDuplicateImplements, intf, type);
    TypeRecord* valueType = property->type;
    // An interface-typed property must have the named interface or a descendant as its type;
    // otherwise the entry is left as it was. A class-typed property is not compared here.
    if (valueType && FormOf(valueType) == kFormInterface && !TypeIsDerived(valueType, intf)) {
        CompTypeError(intf, valueType);
        return;
    }
    // An unattachable property sets null instead, yet its use is counted all the same.
    SetImplementsProperty(entry, attachable ? property : nullptr);
    CountMemberUse(property);
}

}  // namespace

void ParseImplementsClause(Symbol* property, TypeRecord* type) {
    bool attachable = CheckProperty(property, type);
    bool inClass = type && type->form == kFormClass;
    for (;;) {
        Symbol* named = nullptr;
        TypeRecord* intf = TypeIdentifier(&named);
        // The error type fails this test as well, but without a second message.
        if (FormOf(intf) != kFormInterface) {
            if (intf != errorType) Error(kMsgInterfaceRequired);
        } else if (inClass) {
            Attach(property, type, intf, attachable);
        }
        if (token.code == tSemicolon) return;
        if (token.code == tComma) {
            Scan();
            continue;
        }
        SkipTo(cComma | cSemicolon, cIdent);
        // An identifier found after the skip is taken as the next interface name; any other token
        // ends the clause and is left for the caller.
        if (token.code != tIdent) return;
    }
}
