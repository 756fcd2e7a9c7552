// The ancestor scope of a type, variable or property.

#include "browser_inherited_scope.h"

#include "symbol.h"
#include "type_records.h"

// Takes one step from a symbol to its ancestor's type symbol, which lets FindSymScope climb a
// whole chain by repeated calls. Instantiated references are replaced before a form is tested,
// both on the starting type and on the ancestor.
const TypeRecord* BrowserResolvedType(const TypeRecord* type) {
    if (type && type->form == kFormInstantiated)
        return type->inst.resolved ? type->inst.resolved : type->gen.genericType;
    return type;
}

Symbol* InheritedScope(const Symbol* s) {
    if (!s) return nullptr;
    // Routines are turned away before their type is looked at.
    switch (s->kind) {
        case kSymProc:
        case kSymForwardProc:
        case kSymExternalProc:
        case kSymStdProc:
        case kSymMethod:
        case kSymConstructor:
        case kSymDestructor:
        case kSymLabel:
        case kSymUnit:
        case kSymNamespace: return nullptr;
        default: break;
    }
    const TypeRecord* t = s->type;
    // An indexed property is described by its value type.
    if (s->kind == kSymProperty && t && t->form == kFormProcedure && t->size == 0) t = t->proc.resultType;
    t = BrowserResolvedType(t);
    // For a reference to class C the answer is C's ancestor, not C itself.
    if (t && t->form == kFormClassRef) t = BrowserResolvedType(t->ref.classType);
    if (!t) return nullptr;
    switch (t->form) {
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormObject:
        case kFormHelper: {
            const TypeRecord* ancestor = BrowserResolvedType(t->st.ancestor);
            // Null at the top of a hierarchy, which ends the caller's climb.
            return ancestor ? ancestor->typeSym : nullptr;
        }
        default: return nullptr;
    }
}
