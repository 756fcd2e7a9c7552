// Generic instances: made once per unit and argument list, their openness and anonymous generic
// types.

#include "generic_instances.h"

#include <unordered_set>

#include "argument_ranks.h"
#include "generic_constants.h"
#include "generic_constraint_checks.h"
#include "generic_identity.h"
#include "generic_instance_registry.h"
#include "generic_routine_instances.h"
#include "instance_components.h"
#include "instantiated_code.h"
#include "instantiated_proc_lists.h"
#include "pending_instances.h"
#include "temporary_instantiations.h"

#include "diagnostics.h"
#include "lookup_services.h"
#include "memory.h"
#include "member_correspondence.h"
#include "reference_constraints.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "type_argument_inference.h"
#include "type_imports.h"
#include "type_replace_lists.h"
#include "type_replace_application.h"

// A type under examination by the openness test, linked to the one that led to it: a type met
// again on its own path (a record reaching itself through a pointer) adds nothing new.
// Types shared by several arguments (an instance over an instance twice) are examined once per
// test: a type found closed stays closed for the rest of the test, since a cut on its path could
// only hide a type that makes the whole answer open.
// The types on the current path are also kept in a set, so that a path a thousand instances deep
// is not walked again at every step.
struct OpenTestVisit {
    const OpenTestVisit* outer;
    const TypeRecord* type;
    // Owned by the outermost call of a test and reached by pointer from each nested visit, so both
    // sets must outlive the whole walk.
    std::unordered_set<const TypeRecord*>* closed;
    // Shared, not copied: the walk inserts and erases here through const visits.
    std::unordered_set<const TypeRecord*>* onPath;
};

namespace {

// Two records count as one generic when they name the same type symbol. Records without a symbol
// match only by address, and two nulls match.
bool SameGenericType(const TypeRecord* a, const TypeRecord* b) {
    return a == b || (a && b && a->typeSym && a->typeSym == b->typeSym);
}

bool IdenticalArg(const TypeRecord* a, const TypeRecord* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    // Instances are compared by their generic and then argument by argument, recursing through
    // IdenticalGenericTypeArgs, so two records of one instantiation made in different units can
    // still match.
    if (a->form == kFormInstantiated && b->form == kFormInstantiated) {
        // Two instances this unit made apart differ without a walk down their arguments, so that
        // arguments nested a thousand deep are compared in constant time.
        if (AreDistinctRegisteredInstances(a, b)) return false;
        return SameGenericType(a->gen.genericType, b->gen.genericType) &&
               IdenticalGenericTypeArgs(a->gen.typeArgs, b->gen.typeArgs);
    }
    // The symbol must be present: two unrelated anonymous types both have a null symbol and would
    // otherwise compare equal.
    return a->typeSym && a->typeSym == b->typeSym;
}

// What callers ask for: anything but state 2 only asks for the record.
std::uint8_t RequestedGenInstState(int state) {
    return state == kGenInstToInstantiate ? kGenInstToInstantiate : kGenInstMade;
}

// The arguments are siblings, so each is examined from the same visit; the first open one settles
// the answer.
int OpenTestArgs(const OpenTestVisit* visited, const TypeList* list) {
    for (; list; list = list->next)
        if (IsOpenConstructedTypeCore(visited, list->type)) return 1;
    return 0;
}

}  // namespace

// Counts symbols without looking at their kind, so the list must end after its last parameter;
// null gives 0.
std::int32_t CountGenericParamList(const Symbol* first) {
    std::int32_t n = 0;
    for (; first; first = first->next) ++n;
    return n;
}

// Each parameter's own type becomes the argument of its position, which is the list
// IdenticalGenericTypeArgsAndParams recognises. No parameters give a null list.
TypeList* MakeGenericTypeArgsFromGenericParams(Symbol* params) {
    TypeList* head = nullptr;
    // Points at the link to fill next, which keeps the parameters' order without treating the
    // first one apart.
    TypeList** tail = &head;
    for (; params; params = params->next) {
        *tail = NewTypeList(params->type);
        tail = &(*tail)->next;
    }
    return head;
}

int IdenticalGenericTypeArgs(const TypeList* a, const TypeList* b) {
    for (; a && b; a = a->next, b = b->next)
        if (!IdenticalArg(a->type, b->type)) return 0;
    // Both lists must have run out together: a list that is only the beginning of the other is not
    // identical, while two empty lists are.
    return !a && !b ? 1 : 0;
}

int IdenticalGenericTypeArgsAndParams(const TypeList* args, const Symbol* params) {
    // Compares by address, stricter than IdenticalArg: another record with the parameter's symbol
    // does not match.
    for (; args && params; args = args->next, params = params->next)
        if (args->type != params->type) return 0;
    return !args && !params ? 1 : 0;
}

TypeRecord* MakeGenericInstType(TypeRecord* genericType, TypeList* args, int state) {
    return MakeGenericInstTypeCore(genericType, nullptr, ImportTypeList(args), RequestedGenInstState(state));
}

TypeRecord* MakeGenericInstTypeImported(TypeRecord* genericType, TypeList* args, int state) {
    return MakeGenericInstTypeCore(genericType, nullptr, args, RequestedGenInstState(state));
}

TypeRecord* MakeGenericInstTypeEx(TypeRecord* genericType, Symbol* params, TypeList* args, int state) {
    // The arguments go on as given; unlike MakeGenericInstType, nothing here imports them.
    return MakeGenericInstTypeCore(genericType, params, args, RequestedGenInstState(state));
}

TypeRecord* ImportGenericInstType(TypeRecord* instance, int state) {
    if (!instance || instance->form != kFormInstantiated) return instance;
    // The unit's own instance comes back as the same record. Its state is touched only when
    // instantiation is asked for.
    if (instance->inst.instUnit == symtabState.curUnit) {
        if (state == kGenInstToInstantiate) UpdateInstantiatedTypeFlagCore(instance, kGenInstToInstantiate);
        return instance;
    }
    // The arguments are imported right here, hence the Imported form, which does not import them
    // again.
    TypeRecord* local =
        MakeGenericInstTypeImported(instance->gen.genericType, ImportTypeList(instance->gen.typeArgs), state);
    // Another unit's instance already instantiated lends its concrete type until this unit's
    // instance has one of its own.
    if (!local->inst.resolved) local->inst.resolved = instance->inst.resolved;
    return local;
}

void UpdateInstantiatedTypeFlag(TypeRecord* instance, int state) {
    if (!instance || instance->form != kFormInstantiated) return;
    // The foreign record stays as it is. The call is made for its effect on this unit's instance,
    // so its result is dropped.
    if (instance->inst.instUnit != symtabState.curUnit) {
        MakeGenericInstTypeImported(instance->gen.genericType, ImportTypeList(instance->gen.typeArgs), state);
        return;
    }
    UpdateInstantiatedTypeFlagCore(instance, RequestedGenInstState(state));
}

std::uint8_t GenInstState(const TypeRecord* instance) {
    const GenInstRec* rec = FindGenInstRec(instance);
    // A record found for a different instance object counts as none, so only the very instance
    // that is registered reports a state.
    return rec && rec->instance == instance ? rec->state : 0;
}

namespace {

// Looks one step into a type and hands each component back to IsOpenConstructedTypeCore, which
// does the cycle check and keeps the closed set.
int OpenTestByForm(const OpenTestVisit* here, const TypeRecord* type) {
    // Arguments are tested before the form's own components, and only for forms that the table
    // says may be generic.
    if (possibleGenericType[type->form] && type->gen.typeArgs && OpenTestArgs(here, type->gen.typeArgs)) return 1;
    switch (type->form) {
        case kFormPointer: return IsOpenConstructedTypeCore(here, type->ptr.baseType);
        case kFormFile:
        case kFormText: return IsOpenConstructedTypeCore(here, type->file.elementType);
        case kFormDynArray:
            // The element type sits behind a separate array record; while that is absent the type
            // counts as closed.
            return type->dyn.arrayType ? IsOpenConstructedTypeCore(here, type->dyn.arrayType->arr.elementType) : 0;
        case kFormProcedure: {
            if (IsOpenConstructedTypeCore(here, type->proc.resultType)) return 1;
            // The walk ends at the first symbol whose kind lies outside the parameter range, so
            // whatever follows the parameters in the list is not examined.
            for (const Symbol* p = type->proc.params; p && p->kind >= kSymValParam && p->kind <= kSymResult;
                 p = p->next)
                if (IsOpenConstructedTypeCore(here, p->type)) return 1;
            return 0;
        }
        case kFormSet: return IsOpenConstructedTypeCore(here, type->set.elementType);
        case kFormArray: return IsOpenConstructedTypeCore(here, type->arr.elementType);
        // The only source of a positive answer; every other 1 is passed up from a type parameter
        // reached here.
        case kFormTypeParam: return 1;
        case kFormInstantiated: return OpenTestArgs(here, type->gen.typeArgs);
        // A class ends here: its members are not walked, so only the arguments tested at the top
        // can make it open.
        default: return 0;
    }
}

}  // namespace

int IsOpenConstructedTypeCore(const OpenTestVisit* visited, const TypeRecord* type) {
    if (!type) return 0;
    // A type already on the path answers 0 for this branch only; its first visit is still running
    // and gives the real answer. For a pointer P to a dynamic array of P, the inner P is cut, the
    // array is closed, and so is P.
    if (visited && visited->onPath->count(type)) return 0;
    // Must come before OpenTestByForm, which indexes a table by the form.
    if (type->form >= kFormCount) InternalError("G", kGOpenTestForm);
    // A null visit marks the outermost call. It creates both sets and puts the type itself on the
    // path, so that a way back to it is cut too.
    if (!visited) {
        std::unordered_set<const TypeRecord*> closed;
        std::unordered_set<const TypeRecord*> onPath{type};
        const OpenTestVisit root{nullptr, type, &closed, &onPath};
        return OpenTestByForm(&root, type);
    }
    if (visited->closed->count(type)) return 0;
    const OpenTestVisit here{visited, type, visited->closed, visited->onPath};
    visited->onPath->insert(type);
    const int open = OpenTestByForm(&here, type);
    // Taken off on either result, so that onPath holds just the types now under examination.
    visited->onPath->erase(type);
    // An open type is not remembered: every caller passes the 1 straight up, which ends the test.
    if (open) return 1;
    visited->closed->insert(type);
    return 0;
}

int IsOpenConstructedType(const TypeRecord* type) { return IsOpenConstructedTypeCore(nullptr, type); }

int IsOpenConstructedGenericTypeArgs(const TypeList* list) {
    std::unordered_set<const TypeRecord*> closed;
    std::unordered_set<const TypeRecord*> onPath;
    // A root without a type: a list is no type of its own, but a non-null visit makes the
    // arguments share one pair of sets instead of each starting afresh.
    const OpenTestVisit root{nullptr, nullptr, &closed, &onPath};
    return OpenTestArgs(&root, list);
}

int IsOpenGenericInstType(const TypeRecord* type) {
    return type && type->form == kFormInstantiated ? IsOpenConstructedGenericTypeArgs(type->gen.typeArgs) : 0;
}

int IsOpenInstantiatedType(const TypeRecord* type) {
    if (!type || !possibleGenericType[type->form]) return 0;
    // Parameters of its own make a type open whatever its arguments are.
    return type->gen.typeParams || IsOpenConstructedGenericTypeArgs(type->gen.typeArgs) ? 1 : 0;
}

// Not the negation of IsOpenInstantiatedType: for null, or a form that cannot be generic, both
// answer 0.
int IsClosedInstantiatedType(const TypeRecord* type) {
    if (!type || !possibleGenericType[type->form]) return 0;
    return !type->gen.typeParams && !IsOpenConstructedGenericTypeArgs(type->gen.typeArgs) ? 1 : 0;
}

// Searches before adding, so a type is listed once in the current registry however often it is
// entered.
void EnterAnonymousGenericType(TypeRecord* type) {
    if (!IsAnonymousGenericType(type)) CurrentGenInstRegistry()->anonymousGenericTypes.push_back(type);
}

int IsAnonymousGenericType(const TypeRecord* type) {
    for (const TypeRecord* t : CurrentGenInstRegistry()->anonymousGenericTypes)
        if (t == type) return 1;
    return 0;
}

void InstallGenericServices() {
    lookupServices.enterGenInstToTypeReplaceList = EnterGenInstToTypeReplaceList;
    lookupServices.applyTypeReplace = ApplyTypeReplaceInType;
    lookupServices.identicalTypeArgs = [](TypeList* a, TypeList* b) { return IdenticalGenericTypeArgs(a, b); };
    // Callers through this hook can only obtain the record; they cannot ask for its instantiation.
    lookupServices.makeGenericInstType = [](TypeRecord* g, TypeList* args) {
        return MakeGenericInstType(g, args, kGenInstMade);
    };
    lookupServices.getContainerOf = GetContainerOf;
    symtabServices.startUnitGenerics = [] {
        StartGenInstRegistry();
        StartInstProcLists();
        FollowGenericBodyDecoder();
    };
    InstallGenericIdentityServices();
    InstallMemberCorrespondence();
    InstallRankServices();
    InstallInstantiationEntryPoints();
    InstallReferenceConstraints();
    InstallConstraintChecks();
    InstallTypeArgumentInference();
    InstallPendingInstanceFlush();
    InstallTemporaryInstantiations();
    InstallInstantiatedCode();
}

void ForgetGenericsOfUnit(const UnitRecord* unit) {
    ForgetGenInstRegistry(unit);
    ForgetInstProcListsOf(unit);
}

// Also resets the generic constants, which forgetting a single unit leaves alone.
void ResetGenericInstances() {
    ForgetGenInstRegistries();
    ForgetInstProcLists();
    ResetGenericConstants();
}
