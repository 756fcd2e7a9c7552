// Entry points of instantiation: when an instance may be instantiated, the error trap around it,
// the walk that instantiates what a type reaches before its type information is made, and the
// members of a generic's self-instance.

#include "instantiation_entry_points.h"

#include "generic_constants.h"
#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "generic_param_lists.h"
#include "generic_type_args.h"
#include "instance_members.h"
#include "member_correspondence.h"
#include "type_imports.h"
#include "type_instantiation.h"
#include "type_replace_application.h"
#include "type_replace_lists.h"

#include "attributes.h"
#include "declaration_messages.h"
#include "designators.h"
#include "diagnostics.h"
#include "display_names.h"
#include "expression_hooks.h"
#include "expression_state.h"
#include "lookup_services.h"
#include "members.h"
#include "memory.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_queries.h"
#include "type_records.h"
#include "type_identifiers.h"
#include "type_section_items.h"
#include "unit_symbols.h"

namespace {

// Set while the end of a type section brings its instances up to date: its types are complete
// then, and its instances may be instantiated.
bool typeSectionEnding = false;

// InstantiateGenericTypeCore and InstantiateForExpression ask this before they make anything. The
// section state alone would also hold back the instances made at the section's end; the flag lifts
// that for the length of one call.
bool TypeSectionBeingDeclared() { return symtabState.typeSectionState != 0 && !typeSectionEnding; }

}  // namespace

// The import gives the current unit's instance, raised to the state asked, before anything is
// instantiated. The old flag value is put back rather than false, so that a call nested in another
// one leaves the outer one's permission standing.
TypeRecord* InstantiateAtSectionEnd(TypeRecord* instance, int state) {
    bool saved = typeSectionEnding;
    typeSectionEnding = true;
    TypeRecord* concrete = nullptr;
    try {
        concrete = InstantiateGenericType(ImportGenericInstType(instance, state));
    } catch (...) {
        // InstantiateGenericType throws after a fatal error. If the flag stayed set, the next type
        // section would pass for an ending one and its incomplete types would be instantiated.
        typeSectionEnding = saved;
        throw;
    }
    typeSectionEnding = saved;
    return concrete;
}

// Goes straight to InstantiateType, with no import and no trap: FlushPendingGenInstTypes passes
// instances from the current unit's registry. The raised flag also reaches the nested requests
// that come through InstantiateGenericTypeCore.
TypeRecord* InstantiatePendingInstance(TypeRecord* instance) {
    bool saved = typeSectionEnding;
    typeSectionEnding = true;
    TypeRecord* concrete = nullptr;
    try {
        concrete = InstantiateType(instance);
    } catch (...) {
        typeSectionEnding = saved;
        throw;
    }
    typeSectionEnding = saved;
    return concrete;
}

namespace {

// Reads the part of the record that belongs to instantiated types, so the form must be checked
// first, as the callers here do.
bool OwnInstance(const TypeRecord* instance) { return instance->inst.instUnit == symtabState.curUnit; }

// The current unit's instance standing for another unit's: a partly open one gets copies of its
// parameters, its arguments passed from the old parameters to the copies.
TypeRecord* RemakeForCurrentUnit(TypeRecord* instance) {
    TypeRecord* generic = instance->gen.genericType;
    // With parameters of its own the instance is partly open: arguments (T, Integer) over its
    // parameter T become (T', Integer) over the copy T'. Without the replacement the new instance
    // would still refer to the other unit's T.
    if (Symbol* params = instance->gen.typeParams) {
        Symbol* copies = CloneGenericParamList(params, generic);
        TypeReplaceList* list = nullptr;
        EnterTypeSymbolsToTypeReplaceList(&list, params, copies);
        return MakeGenericInstTypeEx(generic, copies, ReplaceTypesInTypeList(&list, instance->gen.typeArgs),
                                     kGenInstMade);
    }
    return MakeGenericInstTypeEx(generic, nullptr, ImportTypeList(instance->gen.typeArgs), kGenInstMade);
}

// Carries the argument in and the result out through the single untyped pointer that a protected
// call receives.
struct ProtectedInstantiation {
    TypeRecord* instance;
    TypeRecord* result;
};

// The return value is the trap's code, 0 for success, so the concrete type has to travel in the
// call record.
int ProtectInstantiateGenericType(void* data) {
    auto* call = static_cast<ProtectedInstantiation*>(data);
    call->result = InstantiateGenericTypeCore(call->instance);
    return 0;
}

// The types visited by one walk, in the heap zone.
struct Visited {
    Visited* next;
    const TypeRecord* type;
};

// Type dispatches on the form; Signature and Members lead back to it for each type they meet, and
// the visited list is shared by the whole recursion.
class InstantiationWalk {
public:
    void Type(TypeRecord* x) {
        if (!x) return;
        // Instantiated types are let through whatever the table says; other forms that cannot be
        // generic end the walk here.
        if (x->form != kFormInstantiated && !possibleGenericType[x->form]) return;
        for (const Visited* v = visited; v; v = v->next)
            if (v->type == x) return;
        if (!OfCurrentUnit(x)) return;
        // The type is entered before its parts are walked, so a class with a field of its own type
        // ends at the second encounter instead of recursing without end. Nodes are not freed
        // singly; MakeSureInstantiatedType shrinks the zone when the walk is over.
        auto* v = static_cast<Visited*>(HZAlloc(heapZone, static_cast<std::int32_t>(sizeof(Visited))));
        v->next = visited;
        v->type = x;
        visited = v;
        switch (x->form) {
            case kFormPointer: Type(x->ptr.baseType); break;
            case kFormDynArray: Type(x->dyn.arrayType); break;
            case kFormClassRef: Type(x->ref.classType); break;
            case kFormArray:
                Type(x->arr.indexType);
                Type(x->arr.elementType);
                break;
            case kFormProcedure: Signature(x); break;
            case kFormInstantiated:
                // An instance that still depends on type parameters has no closed form to make, so
                // it is passed over without an error.
                if (IsOpenGenericInstType(x)) break;
                // The concrete type is walked in turn, so instances that appear only in its
                // members, with the arguments filled in, are made as well.
                Type(InstantiateGenericType(x));
                break;
            case kFormClass:
            case kFormInterface:
            case kFormRecord:
            case kFormObject: Members(x); break;
            default: break;
        }
    }

private:
    // An instance carries its unit itself; other types are asked through GetTypeUnit. A type
    // without a unit counts as the current unit's and is walked.
    static bool OfCurrentUnit(const TypeRecord* x) {
        if (x->form == kFormInstantiated) return OwnInstance(x);
        UnitRecord* unit = GetTypeUnit(x);
        return !unit || unit == symtabState.curUnit;
    }
    void Signature(TypeRecord* proc) {
        Type(proc->proc.resultType);
        // The test is a range over symbol kinds and relies on their order in the enumeration;
        // other symbols in the list are skipped.
        for (Symbol* p = proc->proc.params; p; p = p->next)
            if (p->kind >= kSymValParam && p->kind <= kSymResult) Type(p->type);
    }
    void Members(TypeRecord* x) {
        Type(x->st.ancestor);
        for (Symbol* m = x->st.members; m; m = m->next) {
            TypeRecord* t = m->type;
            // A method's procedure type, or a property's of size 0, is only a signature: its parts
            // are walked directly, past the form, visited and unit tests of Type. A property whose
            // procedure type has a size goes through Type like a field.
            bool signature =
                t && t->form == kFormProcedure &&
                ((m->kind >= kSymMethod && m->kind <= kSymDestructor) || (m->kind == kSymProperty && t->size == 0));
            if (signature)
                Signature(t);
            else
                Type(t);
        }
    }

    Visited* visited = nullptr;
};

bool IsEnumeration(const TypeRecord* t) {
    if (t && t->form == kFormInstantiated) t = t->gen.genericType;
    return t && t->form == kFormEnum;
}

}  // namespace

TypeRecord* InstantiateGenericTypeCore(TypeRecord* instance) {
    if (!instance || instance->form != kFormInstantiated) return instance;
    // Without a current unit and scope nothing can be made, so a concrete type must exist already.
    if (!symtabState.curUnit || !symtabState.curScope) {
        if (!instance->inst.resolved) InternalError("G", kGNoConcreteOutsideCompile);
        return instance->inst.resolved;
    }
    if (TypeSectionBeingDeclared()) {
        if (instance->inst.resolved) return instance->inst.resolved;
        if (!OwnInstance(instance)) InternalError("G", kGForeignInstanceInTypeSection);
        // Its members may still be incomplete: the instance is made after the section.
        ErrorWithType(kMsgTypeIncomplete, instance->gen.genericType);
        // The generic stands in for the concrete type after the error, so the caller still gets a
        // type to go on with.
        return instance->gen.genericType;
    }
    // The remake comes before the look at the concrete type: another unit's instance may have one,
    // but the current unit must use its own. The test that follows then serves both the own and
    // the remade instance.
    if (!OwnInstance(instance)) instance = RemakeForCurrentUnit(instance);
    if (instance->inst.resolved) return instance->inst.resolved;
    return InstantiateType(instance);
}

// Expressions over a generic instance (indexing, member selection, assignment) see the
// instantiated type: an instance that has none yet, such as one over the type parameters of the
// generic code being parsed, is instantiated then; inside a type section it waits for the section
// to end.
TypeRecord* InstantiateForExpression(TypeRecord* instance) {
    // Where InstantiateGenericTypeCore reports an error, this hands the instance back unchanged,
    // so callers must be ready for a type that is still in instantiated form.
    if (!instance || instance->form != kFormInstantiated) return instance;
    if (instance->inst.resolved) return instance->inst.resolved;
    // A debugger expression reads the debuggee's units as they were compiled: it makes no instances.
    if (dbugExprFlag || !symtabState.curUnit || !symtabState.curScope || TypeSectionBeingDeclared()) return instance;
    return InstantiateGenericType(instance);
}

TypeRecord* InstantiateGenericType(TypeRecord* instance) {
    if (!instance || instance->form != kFormInstantiated) return instance;
    // The typed constants are handled before the trap is set, and only for an instance without a
    // concrete type.
    if (!instance->inst.resolved) InstantiateGenericTypedConstants(instance);
    InstFrame* saved = CurrentInstFrame();
    ProtectedInstantiation call{instance, nullptr};
    int code = UnwindProtect(ProtectInstantiateGenericType, &call);
    // A fatal error leaves the instantiation abruptly, with its frames still at the head of the
    // stack. The head is put back on both paths, and before the rethrow, so that the enclosing
    // trap finds it as it was.
    SetCurrentInstFrame(saved);
    if (code != 0) throw FatalUnwind{code};
    return call.result;
}

TypeRecord* GetInstantiatedType(TypeRecord* instance) {
    if (!instance || instance->form != kFormInstantiated) return instance;
    TypeRecord* concrete = nullptr;
    if (symtabState.curUnit) {
        // For another unit's instance, or an own one not yet resolved, the current unit's instance
        // with the same generic and imported arguments is looked at instead. Its concrete type is
        // only read, never made here.
        if (OwnInstance(instance) && instance->inst.resolved)
            concrete = instance->inst.resolved;
        else
            concrete = MakeGenericInstTypeImported(instance->gen.genericType, ImportTypeList(instance->gen.typeArgs),
                                                   kGenInstMade)
                           ->inst.resolved;
    } else {
        concrete = instance->inst.resolved;
    }
    if (!concrete) InternalError("G", kGNotInstantiated);
    return concrete;
}

void MakeSureInstantiatedType(TypeRecord* type) {
    std::int32_t mark = HZSize(heapZone);
    InstantiationWalk().Type(type);
    HZShrink(heapZone, mark);
}

// For a generic with parameters T and U this is the instance with the arguments T and U. With now
// zero the result may be null although the type has parameters, a case GetInstantiatedMember
// handles separately.
TypeRecord* SelfInstantiateGenericType(TypeRecord* generic, int now) {
    if (!generic || CountTotalGenericParams(generic) == 0) return nullptr;
    TypeRecord* instance =
        MakeGenericInstTypeImported(generic, MakeNormalGenericTypeArgsFromTypeParams(generic), kGenInstMade);
    if (now) return InstantiateGenericType(instance);
    return instance->inst.resolved;
}

Symbol* GetInstantiatedMember(TypeRecord* generic, Symbol* member, int now) {
    if (!generic || !member || !possibleGenericType[generic->form] || !generic->gen.typeParams) return member;
    // An enumeration literal is found through its own type, not through a container: the hash and
    // name are looked up in the concrete enumeration. The literal itself is returned when that
    // enumeration has not been made.
    if (member->kind == kSymConst && IsEnumeration(member->type)) {
        TypeRecord* enumeration = member->type;
        if (enumeration->form == kFormInstantiated) enumeration = enumeration->gen.genericType;
        TypeRecord* self = SelfInstantiateGenericType(enumeration, now);
        if (!self || self->form != kFormEnum) return member;
        Symbol* found = FindEnumLiteral(self, member->hash, member->name);
        return found ? found : member;
    }
    TypeRecord* container = GetContainerType(member);
    if (!container) return member;
    TypeRecord* self = SelfInstantiateGenericType(container, now);
    Symbol* found = nullptr;
    if (self && IsStructuredType(self) && IsStructuredType(container)) {
        // Both member lists run in parallel, so the counterpart is found by place, not by name.
        found = FindCorrespondingMemberSymLevel(member, container->st.members, self->st.members);
    } else if (!self && member->kind == kSymType && CountTotalGenericParams(container) > 0) {
        TypeList* args = MakeNormalGenericTypeArgsFromTypeParams(container);
        TypeRecord* instance = MakeGenericInstTypeImported(container, args, kGenInstMade);
        TypeReplaceList* list = nullptr;
        EnterTypeArgsToTypeReplaceList(&list, container, instance->gen.typeArgs);
        found = FakeGenInstTypeSymbol(ApplyTypeReplaceInType(&list, member->type));
        found->level = member->level;
    }
    return found ? found : member;
}

// Each hook gets the variant its caller can bear: lookups the trapped one, expressions the one
// that may return the instance itself, and nested instantiation the core without another trap.
void InstallInstantiationEntryPoints() {
    lookupServices.instantiateGenericType = InstantiateGenericType;
    expressionHooks.instantiateGenericType = InstantiateForExpression;
    typeInstantiationHooks.instantiateGenericTypeCore = InstantiateGenericTypeCore;
    typeSectionServices.updateInstantiatedTypeFlag = [](TypeRecord* instance, int state) {
        UpdateInstantiatedTypeFlag(instance, state);
    };
    typeSectionServices.importGenericInstType = InstantiateAtSectionEnd;
    designatorHooks.getInstantiatedMember = [](TypeRecord* generic, Symbol* member) {
        return GetInstantiatedMember(generic, member, 1);
    };
    InstallInstanceMembers();
}
