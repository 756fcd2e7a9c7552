// Counterparts of symbols in an instance, found by position in parallel member lists.

#include "symbol_replacement.h"

#include <cstdint>

#include "attributes.h"
#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "generic_names.h"
#include "generic_type_args.h"
#include "member_correspondence.h"
#include "members.h"
#include "memory.h"
#include "string_buffers.h"
#include "symbol.h"
#include "type_clones.h"
#include "type_queries.h"
#include "type_records.h"

namespace {

constexpr std::int32_t kReplacedConstNameBufferSize = 256;

Symbol* RsValueSymbol(const Symbol* s) { return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value)); }

bool RsIsRoutine(const Symbol* s) { return s->kind == kSymProc || s->kind == kSymForwardProc; }

// Symbols whose counterpart is the storage or implementation of the member found.
bool RsTakesStorage(const Symbol* s) {
    return RsIsRoutine(s) || s->kind == kSymClassVarStorage || s->kind == kSymTypedConst || s->kind == kSymThreadVar;
}

// A member whose value is 0 has no storage or routine to hand out, so ReplaceSymbol returns the
// member itself.
bool RsHasStorage(const Symbol* s) {
    return s->value && (s->kind == kSymMethod || s->kind == kSymConstructor || s->kind == kSymDestructor ||
                        s->kind == kSymClassVar || s->kind == kSymThreadVar);
}

bool RsIsMemberKind(const Symbol* s) {
    return s->kind == kSymThreadVar || s->kind == kSymConst || s->kind == kSymTypedConst ||
           (s->kind >= kSymField && s->kind <= kSymProperty);
}

// A typed constant declared in a routine belongs to the routine's container.
TypeRecord* RsContainerOf(const Symbol* s) {
    if (s->kind == kSymTypedConst && s->level > 0) {
        // If no enclosing routine is found the container is null, and ReplaceSymbol then returns
        // the constant unchanged.
        Symbol* routine = GetOuterProcSym(s);
        return routine ? GetContainerType(routine) : nullptr;
    }
    return GetContainerType(s);
}

TypeRecord* RsCloneContainer(CloneTypeContext* ctx, TypeRecord* container) {
    TypeRecord* clone = CloneType(ctx, container);
    // An instance record that has been resolved is exchanged for the resolved type, whose member
    // list can be walked. An unresolved one is returned as it is, and RsNewTypedConst handles that
    // case too.
    if (clone && clone->form == kFormInstantiated && clone->inst.resolved) clone = clone->inst.resolved;
    return clone;
}

// Null for types without members, so that a position walk ends at once instead of reading fields
// the form does not have.
Symbol* RsMembers(TypeRecord* type) { return IsStructuredType(type) ? type->st.members : nullptr; }

// A literal of an enumeration declared inside the container may be on no member list, so the way
// leads through its type: the enumeration's symbol is mapped by position, and the literal is then
// found by name in the enumeration it leads to.
Symbol* RsEnumCounterpart(CloneTypeContext* ctx, Symbol* constant, TypeRecord* container, TypeRecord* clone) {
    Symbol* enumSym = FindMemberTypeSym(constant->type);
    if (!enumSym) return nullptr;
    Symbol* counterpart = FindCorrespondingMemberTypeSymLevel(enumSym, RsMembers(container), RsMembers(clone));
    TypeRecord* type = counterpart ? counterpart->type : nullptr;
    // The counterpart may still be an instance record, which has no literals; it is cloned and
    // resolved first. Anything that is no enumeration after that gives null.
    if (type && type->form == kFormInstantiated) {
        type = CloneType(ctx, type);
        if (type && type->form == kFormInstantiated && type->inst.resolved) type = type->inst.resolved;
    }
    if (!type || type->form != kFormEnum) return nullptr;
    return FindEnumLiteral(type, constant->hash, constant->name);
}

// A new typed constant named after the instance the container was cloned to.
Symbol* RsNewTypedConst(CloneTypeContext* ctx, Symbol* constant, TypeRecord* container, TypeRecord* clone) {
    // Three cases follow. An instance record is used directly; a type with arguments has its
    // instance record made; a type that is still generic is named with its own parameters as
    // arguments, and its instance stays null.
    TypeRecord* generic = clone;
    TypeList* args = nullptr;
    TypeRecord* instance = nullptr;
    if (clone->form == kFormInstantiated) {
        generic = clone->gen.genericType;
        args = clone->gen.typeArgs;
        instance = clone;
    } else if (possibleGenericType[clone->form] && clone->gen.typeArgs) {
        generic = clone->gen.genericType;
        args = clone->gen.typeArgs;
        instance = MakeGenericInstTypeImported(generic, args, kGenInstMade);
    } else if (possibleGenericType[clone->form] && clone->gen.typeParams) {
        args = MakeGenericTypeArgsFromGenericParams(clone->gen.typeParams);
    }
    char storage[kReplacedConstNameBufferSize];
    StrBuf name;
    StrBufInitTemp(&name, &ExprAllocator, storage, kReplacedConstNameBufferSize);
    MakeInstantiatedGenericName(&name, nullptr, generic, args, generic, 1);
    // A constant inside a routine carries the routine's path in its name, so constants of the same
    // name in two routines stay apart. For Limit in Inner within Outer, the container's name is
    // followed by .Outer.Inner.Limit.
    Symbol* routine = constant->level > 0 ? GetOuterProcSym(constant) : nullptr;
    if (routine) {
        StrBufAppend(&name, ".");
        AppendNestedProcName(&name, routine, ctx->procTypeArgs);
    }
    StrBufAppend(&name, ".");
    StrBufAppend(&name, constant->name);
    // The symbol is made from the buffer's text, so the buffer may be freed only after this call.
    Symbol* made = NewSymbol(kSymTypedConst, CloneType(ctx, constant->type), name.data);
    StrBufFree(&name);
    made->flags = constant->flags;
    made->level = constant->level;
    // The hash is that of the source constant, not one formed from the long qualified name.
    made->hash = constant->hash;
    made->value = constant->value;
    if (routine) {
        // The enclosing routine should be the clone's own, found by the position of the method. If
        // the routine is no member, or its counterpart has no routine yet, the source routine is
        // kept.
        Symbol* enclosing = routine;
        if (Symbol* member = FindMember(container, routine))
            if (Symbol* r = FindCorrespondingMemberSymLevel(member, RsMembers(container), RsMembers(clone)))
                if (r->value) enclosing = RsValueSymbol(r);
        SetOuterProcSym(made, enclosing);
        SetLocalName(made, constant->name);
    }
    if (typeCloneHooks.instantiateGenericConst)
        typeCloneHooks.instantiateGenericConst(made, constant, instance, ctx->replaceMap);
    return made;
}

// Prefers the symbol of the cloned type, then one found through an unchanged container, and last
// that of a separate copy. If none of these gives a symbol, the one passed in is returned, so the
// result is never null.
Symbol* RsReplaceTypeSymbol(CloneTypeContext* ctx, Symbol* sym) {
    TypeRecord* clone = CloneType(ctx, sym->type);
    if (!clone) return sym;
    if (clone->typeSym) return clone->typeSym;
    if (TypeRecord* container = GetContainerType(sym))
        if (CloneType(ctx, container) == container)
            if (Symbol* s = FindCorrespondingMemberTypeSymLevel(sym, RsMembers(container), RsMembers(container)))
                return s;
    // The clone already has the replacements applied, so the second context takes over only the
    // symbol owner. Sharing is turned off and copying forced, since a shared record could again be
    // one without a symbol.
    CloneTypeContext fresh;
    InitCloneTypeContext(&fresh);
    fresh.noSharing = 1;
    fresh.forceCopy = 1;
    fresh.symbolOwner = ctx->symbolOwner;
    TypeRecord* copy = CloneType(&fresh, clone);
    FinalizeCloneTypeContext(&fresh);
    return copy && copy->typeSym ? copy->typeSym : sym;
}

}  // namespace

// First brings the symbol to the member it belongs to, then finds the counterpart in the cloned
// container, and finally returns to the sort of symbol it was given. When no counterpart can be
// determined, the symbol itself is returned, so callers need not test for null unless they pass
// null.
Symbol* ReplaceSymbol(CloneTypeContext* ctx, Symbol* sym) {
    if (!sym || !ctx) return sym;
    // Decided from the symbol passed in, because s may be changed to the member below and the
    // difference between member and storage would be lost.
    const bool takesStorage = RsTakesStorage(sym);
    Symbol* s = sym;
    TypeList* methodArgs = nullptr;
    bool methodInstance = false;
    if (s->kind != kSymType) {
        if (TypeRecord* container = RsContainerOf(s)) {
            if (Symbol* member = FindMember(container, s)) {
                s = member;
            } else if (RsIsRoutine(s)) {
                // An instance of a generic method is not on the member list; only the generic
                // method is. The search therefore goes on with that one, and the instance's type
                // arguments are kept for later.
                if (Symbol* generic = GetOrgGenericMethod(s)) {
                    methodInstance = true;
                    methodArgs = s->type && possibleGenericType[s->type->form] ? s->type->gen.typeArgs : nullptr;
                    TypeRecord* genericContainer = GetContainerType(generic);
                    Symbol* member = genericContainer ? FindMember(genericContainer, generic) : nullptr;
                    s = member ? member : generic;
                }
            }
        }
    }
    Symbol* r = nullptr;
    if (RsIsMemberKind(s)) {
        TypeRecord* container = RsContainerOf(s);
        if (!container) return sym;
        TypeRecord* clone = RsCloneContainer(ctx, container);
        // An unchanged container leaves its ordinary members unchanged. A generic method's
        // instance goes on, since its own arguments may still need replacing.
        if (!clone || (clone == container && !methodInstance)) return sym;
        r = FindCorrespondingMemberSymLevel(s, RsMembers(container), RsMembers(clone));
        if (!r && s->kind == kSymConst && s->type && s->type->form == kFormEnum)
            r = RsEnumCounterpart(ctx, s, container, clone);
        // A typed constant without a counterpart, as one declared inside a method, is created anew
        // for the cloned container.
        if (!r && s->kind == kSymTypedConst) r = RsNewTypedConst(ctx, s, container, clone);
        if (!r) return sym;
    } else if (s->kind == kSymClassVmt) {
        TypeRecord* ref = s->type;
        if (!ref || ref->form != kFormClassRef || !ref->ref.classType) return sym;
        // The symbol of a class's VMT is replaced through the class itself: the cloned class
        // supplies its own, provided it has one.
        TypeRecord* clone = RsCloneContainer(ctx, ref->ref.classType);
        if (!clone || clone->form != kFormClass || !clone->st.cls.vmtSym) return sym;
        return clone->st.cls.vmtSym;
    } else if (s->kind == kSymType && s->type) {
        return RsReplaceTypeSymbol(ctx, s);
    } else {
        return sym;
    }
    if (methodInstance) {
        Symbol* routine = r->value ? RsValueSymbol(r) : r;
        // The arguments are replaced in the same context: if T becomes Integer, an instance Map<T>
        // is requested again as Map<Integer>. Without the hook the generic routine is returned as
        // it is.
        TypeList* args = CloneTypeListTypes(ctx, methodArgs);
        return typeCloneHooks.instantiateGenericProc ? typeCloneHooks.instantiateGenericProc(routine, args) : routine;
    }
    // Storage is answered with storage and a member with a member: from a method's routine comes
    // the counterpart's routine, from the method symbol the counterpart method.
    if (takesStorage && RsHasStorage(r)) return RsValueSymbol(r);
    return r;
}

// Writes the outermost routine first and returns how many type arguments the whole path has used.
// With Outer having two parameters, Inner one, and the arguments Integer, Byte, Word, the
// recursion gives Outer the first two and returns 2; Inner then takes Word, and the result is 3.
std::int32_t AppendNestedProcName(StrBuf* sb, Symbol* routine, TypeList* typeArgs) {
    std::int32_t used = 0;
    if (routine->level >= 2)
        if (Symbol* outer = GetOuterProcSym(routine)) {
            used = AppendNestedProcName(sb, outer, typeArgs);
            // The arguments form one list for the whole path, so those taken by the outer routines
            // are skipped before this routine takes its own.
            typeArgs = SkipTypeArgList(typeArgs, used);
            StrBufAppend(sb, ".");
        }
    Symbol* named = routine;
    // An implementation routine is written under the name of the member it belongs to, if it has
    // one.
    if (named->kind != kSymMethod && named->kind != kSymConstructor && named->kind != kSymDestructor)
        if (TypeRecord* container = GetContainerType(routine))
            if (Symbol* member = FindMember(container, routine)) named = member;
    StrBufAppend(sb, named->name);
    TypeRecord* type = routine->type;
    // A routine without type parameters takes no arguments and leaves the count as the outer
    // routines made it.
    if (type && possibleGenericType[type->form] && type->gen.typeParams) {
        std::int32_t n = CountGenericParamList(type->gen.typeParams);
        AppendGenericTypeArgs(sb, typeArgs, n, nullptr);
        used += n;
    }
    return used;
}
