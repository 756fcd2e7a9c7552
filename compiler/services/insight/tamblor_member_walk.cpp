// The members of a type as a code-insight list offers them: level by level from the type up its
// ancestors (an interface's own interface list first), each name at the member a lookup from the
// type finds, each member's visibility judged from the unit being compiled and the method's class.

#include <vector>

#include "expression_hooks.h"
#include "managed_types.h"
#include "members.h"
#include "overload_sets.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tamblor_lists.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "unit.h"

namespace {

bool HasMembers(const TypeRecord* t) { return TamblorHasMemberScope(t); }

UnitRecord* DeclUnit(const TypeRecord* t) {
    if (!t) return nullptr;
    // An instance is made in whichever unit names it; what its members show is decided where its
    // generic type is declared.
    if (t->form < kFormCount && possibleGenericType[t->form] && t->gen.typeArgs && t->gen.genericType &&
        t->gen.genericType->form == t->form)
        t = t->gen.genericType;
    if (HasMembers(t)) return t->st.declUnit;
    if (t->form == kFormEnum) return t->ord.declUnit;
    return nullptr;
}

struct Walk {
    TamblorListOut* out;
    TypeRecord* walked;  // the type the walk started at
    UnitRecord* walkedUnit;
    bool classLevelOnly;
};

// A name is offered at the member that the compiler's own lookup from the walked type finds, as
// code written there would reach it: a descendant's member hides an ancestor's, a helper's comes
// before the helped type's own, and one the current unit may not see hides nothing.
bool FoundFromWalked(const Walk& w, Symbol* m) {
    return ObjFldLookupEx(w.walked, m->hash, m->name, tamblorListRequest->unit, 0) == m;
}

bool Visible(const Walk& w, const Symbol* m, const TypeRecord* level) {
    std::uint8_t vis = m->memberFlags & 0x0F;
    if (vis & 1) return true;
    UnitRecord* current = tamblorListRequest->unit;
    switch (vis) {
        case kVisProtected: return w.walkedUnit == current;
        case kVisPrivate: return DeclUnit(level) == current;
        case kVisStrictProtected: return w.walkedUnit == current && w.walked == tamblorListRequest->classType;
        case kVisStrictPrivate: {
            // Only the class's own code reaches a strict private member, and of a name only the
            // overload that a lookup from that class finds.
            TypeRecord* own = tamblorListRequest->classType;
            return HasMembers(w.walked) && w.walked == own && w.walkedUnit == current &&
                   ObjFldLookupEx(own, m->hash, m->name, current, 0) == m;
        }
        default: return false;
    }
}

// The accessor methods of an interface's properties (its own, its ancestors' and those of the
// interfaces it lists) are hidden while its members are listed, and shown again however the walk
// ends, a fatal error included.
class HiddenAccessors {
public:
    explicit HiddenAccessors(TypeRecord* intf) {
        if (intf->form != kFormInterface || (intf->st.intf.intfFlags & kIntfDispinterface)) return;
        for (TypeRecord* t = intf; t && t->form == kFormInterface; t = TamblorCompleted(t->st.ancestor)) {
            Mark(t);
            for (InterfaceEntry* e = t->st.interfaces; e; e = e->next) Mark(TamblorCompleted(e->interfaceType));
        }
    }
    ~HiddenAccessors() {
        for (TypeRecord* t : marked_) UnMarkGetSetPropMethods(t);
    }
    HiddenAccessors(const HiddenAccessors&) = delete;
    HiddenAccessors& operator=(const HiddenAccessors&) = delete;

private:
    void Mark(TypeRecord* t) {
        if (!t || t->form != kFormInterface) return;
        marked_.push_back(t);
        MarkGetSetPropMethods(t);
    }
    std::vector<TypeRecord*> marked_;
};

bool KindPasses(const Walk& w, const Symbol* m) {
    if (m->kind == kSymMethod && m->type && m->type->form == kFormProcedure &&
        (m->type->proc.routineFlags & kProcFlagGenerated))
        return false;
    // Through the class itself: its class members, the constructors that make instances from it and
    // its nested types.
    if (w.classLevelOnly) return IsClassMember(m) || m->kind == kSymConstructor || m->kind == kSymType;
    bool routine = m->kind == kSymMethod || m->kind == kSymProc;
    return !(routine && m->type && m->type->form == kFormProcedure &&
             (m->type->proc.routineFlags & kRoutinePropAccessor));
}

void WalkLevel(Walk& w, TypeRecord* level) {
    for (Symbol* m = level->st.members; m; m = m->next) {
        if ((m->extraFlags2 & kTamblorHiddenMember) || !TamblorOfferedName(m)) continue;
        if (!FoundFromWalked(w, m)) continue;
        for (Symbol* o = m; o; o = NextOverload(o)) {
            if (!Visible(w, o, level) || !KindPasses(w, o)) continue;
            if (TamblorOffer(w.out, o)) break;
        }
    }
}

void WalkEnumeration(TamblorListOut* out, TypeRecord* t) {
    for (Symbol* c = t->ord.firstLiteral; c && c->kind == kSymConst && c->type == t; c = c->next) TamblorOffer(out, c);
}

}  // namespace

bool TamblorHasMemberScope(const TypeRecord* t) {
    switch (t->form) {
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormObject:
        case kFormHelper: return true;
        default: return false;
    }
}

TypeRecord* TamblorCompleted(TypeRecord* t) {
    if (t && t->form == kFormInstantiated) {
        TypeRecord* done = HookInstantiate(t);
        t = done ? done : t;
    }
    return t;
}

TypeRecord* TamblorGetHelperType(TypeRecord* type) {
    TypeRecord* h = type ? type->helper : nullptr;
    return h && h->form == kFormHelper ? h : nullptr;
}

void WalkFieldScope(TamblorListOut* out, TypeRecord* type, bool classLevelOnly) {
    type = TamblorCompleted(type);
    if (!type) return;
    if (type->form == kFormEnum) {
        WalkEnumeration(out, type);
        return;
    }
    if (tamblorListRequest->mode == 4) classLevelOnly = true;
    if (type->form == kFormClassRef) {
        type = TamblorCompleted(type->ref.classType);
        classLevelOnly = true;
        if (!type) return;
    }
    if (!HasMembers(type)) {
        if (TypeRecord* helper = TamblorGetHelperType(type)) WalkFieldScope(out, helper, classLevelOnly);
        return;
    }
    // Lookups made by the walk and the tests see the walked type as the current one and the
    // request's unit as the one compiled, until the walk ends in whatever way.
    struct CurrentType {
        TypeRecord* savedType = symtabState.contextType;
        UnitRecord* savedUnit = symtabState.curUnit;
        ~CurrentType() {
            symtabState.contextType = savedType;
            symtabState.curUnit = savedUnit;
        }
    } current;
    symtabState.contextType = type;
    symtabState.curUnit = tamblorListRequest->unit;
    HiddenAccessors hidden(type);
    Walk w{out, type, DeclUnit(type), classLevelOnly};
    // An interface's levels are the interfaces of its list in turn, then the ancestors of the level
    // reached last; every other type's levels are its ancestors.
    InterfaceEntry* nextInterface = type->form == kFormInterface ? type->st.interfaces : nullptr;
    for (TypeRecord* level = type; level;) {
        if (!HasMembers(level)) break;
        WalkLevel(w, level);
        if (TypeRecord* helper = TamblorGetHelperType(level); helper && helper != level) WalkLevel(w, helper);
        if (level->form == kFormRecord) break;
        if (nextInterface) {
            level = TamblorCompleted(nextInterface->interfaceType);
            nextInterface = nextInterface->next;
        } else {
            level = TamblorCompleted(level->st.ancestor);
        }
    }
}
