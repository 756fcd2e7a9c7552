// Generic parameter and argument lists: units of types, counting and walking the lists, the
// arguments of a type seen from inside and passed on by a container, and complete argument lists.

#include "generic_type_args.h"

#include "attributes.h"
#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "lookup_services.h"
#include "members.h"
#include "memory.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "type_replace_lists.h"
#include "type_replace_application.h"
#include "unit_symbols.h"

namespace {

// Every typed-type symbol stands for another; a chain longer than this one is taken to loop.
constexpr int kMaxTypedTypeHops = 64;

bool IsInstantiatedForm(const TypeRecord* t) { return t && t->form == kFormInstantiated; }

// A form with the three generic fields of its own (an instantiated record aside).
bool FormCarriesGenerics(const TypeRecord* t) {
    // The instantiated form is left out because it also keeps its arguments in gen, and callers
    // here treat it as a separate case.
    return t && possibleGenericType[t->form] && t->form != kFormInstantiated;
}

// A type made from a generic definition for arguments, in the form of its definition.
bool IsGenericInstanceType(const TypeRecord* t) { return FormCarriesGenerics(t) && t->gen.typeArgs; }

// Having parameters is not enough: a record that also holds arguments counts as an instance, so
// the two tests never both hold for one type.
bool IsGenericDefinition(const TypeRecord* t) {
    return FormCarriesGenerics(t) && t->gen.typeParams && !t->gen.typeArgs;
}

// A copy of the first n types (all when n is negative).
TypeList* CopyFirstTypeArgs(TypeList* types, std::int32_t n) {
    TypeList* head = nullptr;
    TypeList** tail = &head;
    // A negative n only moves further from 0, so the end of the list stops the loop. With n = 2, a
    // list of three types gives a copy of the first two.
    for (; types && n != 0; types = types->next, --n) {
        *tail = NewTypeList(types->type);
        tail = &(*tail)->next;
    }
    return head;
}

// The same, each instance made an instance of the unit being compiled.
TypeList* ImportFirstTypeArgs(TypeList* types, std::int32_t n) {
    TypeList* copy = CopyFirstTypeArgs(types, n);
    // Only the nodes of the fresh copy are rewritten, so the source list keeps its own instances.
    // Types that are no instance come back from the import unchanged.
    for (TypeList* t = copy; t; t = t->next) t->type = ImportGenericInstType(t->type, kGenInstMade);
    return copy;
}

// Enters the first n parameters of params -> the first n types of args.
void EnterFirstParamsToArgs(TypeReplaceList** list, Symbol* params, TypeList* args, std::int32_t n) {
    // The shortest of the two lists and n decides how many pairs are entered; an n of 0 or less
    // enters none.
    for (; params && args && n > 0; params = params->next, args = args->next, --n)
        EnterTypeReplaceList(list, params->type, args->type);
}

}  // namespace

// Reads the unit from the record where its form stores one, and otherwise asks for the unit of the
// heap zone found for the record's address. Null gives null.
UnitRecord* GetUnitOfType(const TypeRecord* type) {
    if (!type) return nullptr;
    switch (type->form) {
        case kFormEnum: return type->ord.declUnit;
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormObject:
        case kFormHelper: return type->st.declUnit;
        case kFormProcedure: return type->proc.declUnit;
        case kFormInstantiated: return type->inst.instUnit;
        case kFormPointer:
            // The unit field of a pointer type may be empty; leaving the switch then falls back to
            // the zone lookup. Dynamic arrays do the same.
            if (type->ptr.declUnit) return type->ptr.declUnit;
            break;
        case kFormDynArray:
            if (type->dyn.declUnit) return type->dyn.declUnit;
            break;
        default: break;
    }
    return GetHZUnit(HZFindPtr(type));
}

int TypeIsDefinedInThisUnit(TypeRecord* type) {
    UnitRecord* unit = GetUnitOfType(type);
    return unit && unit == symtabState.curUnit ? 1 : 0;
}

// This is not the negation of TypeIsDefinedInThisUnit: a type whose unit is unknown, such as null,
// gives 0 from both.
int IsExternalType(TypeRecord* type) {
    UnitRecord* unit = GetUnitOfType(type);
    return unit && unit != symtabState.curUnit ? 1 : 0;
}

// The nearest type outwards whose form may be generic decides, starting with the type itself, even
// when its list is empty. A nested type's list also covers its containers: for TInner<C> inside
// TOuter<A, B> the list is A, B, C and the result 3. An enumeration nested in TOuter gives 2.
std::int32_t CountTotalGenericParams(const TypeRecord* type) {
    // A declaring chain is finite; each step moves one type outwards.
    for (; type; type = type->outerType)
        if (possibleGenericType[type->form]) return CountGenericParamList(type->gen.typeParams);
    return 0;
}

// Parameters the type adds to those of its containers: for TInner<C> inside TOuter<A, B> this is 3
// - 2 = 1.
std::int32_t CountPartialGenericParams(TypeRecord* type) {
    if (!type) return 0;
    return CountTotalGenericParams(type) - CountTotalGenericParams(type->outerType);
}

// A list shorter than n gives null, as does one of exactly n, since nothing is left. An n of 0 or
// less returns the list itself.
Symbol* SkipParamList(Symbol* params, std::int32_t n) {
    for (; params && n > 0; --n) params = params->next;
    return n > 0 ? nullptr : params;
}

TypeList* SkipTypeArgList(TypeList* types, std::int32_t n) {
    for (; types && n > 0; --n) types = types->next;
    return n > 0 ? nullptr : types;
}

// Follows typed types to the symbol they stand for and gives its position there. The symbol must
// not be null; when the hop limit is reached, the symbol arrived at answers.
std::int32_t GetGenericParamIndex(const Symbol* symbol) {
    for (int hop = 0; hop < kMaxTypedTypeHops && IsTypedTypeSym(symbol); ++hop) {
        Symbol* base = GetTypedTypeBaseTypeSym(symbol);
        if (!base) break;
        symbol = base;
    }
    return symbol->memberNo;
}

// A negative index is caught first because SkipTypeArgList would return the head of the list for
// it.
TypeRecord* GetNthGenericTypeArgInList(TypeList* types, std::int32_t n) {
    TypeList* at = n < 0 ? nullptr : SkipTypeArgList(types, n);
    return at ? at->type : nullptr;
}

// Compares the stored memberNo instead of counting nodes, so the result depends on the numbering:
// in a list numbered from 2, position 2 is the first node and position 0 is not found.
Symbol* GetNthGenericParamInList(Symbol* params, std::int32_t position) {
    for (; params; params = params->next)
        if (params->memberNo == position) return params;
    return nullptr;
}

// Links the nodes of types themselves, without a copy, so the two lists share them afterwards. The
// nodes must not already be in the list at head, or it would become a ring.
TypeList* LinkTypeArgsAtEnd(TypeList** head, TypeList* types) {
    TypeList** tail = head;
    while (*tail) tail = &(*tail)->next;
    *tail = types;
    return *head;
}

Symbol* GetGenericParamList(TypeRecord* type) {
    return type && possibleGenericType[type->form] ? type->gen.typeParams : nullptr;
}

TypeList* MakeGenericTypeArgsFromGenericParamsN(Symbol* params, std::int32_t n) {
    TypeList* head = nullptr;
    TypeList** tail = &head;
    for (; params && n > 0; params = params->next, --n) {
        *tail = NewTypeList(params->type);
        tail = &(*tail)->next;
    }
    return head;
}

// Reads gen without looking at the form, so type must be non-null and of a form that has the
// generic fields.
TypeList* MakeTypeArgsFromGenericType(TypeRecord* type) {
    return MakeGenericTypeArgsFromGenericParams(type->gen.typeParams);
}

// An instance answers with its arguments; a definition with its container's list followed by its
// own parameters standing for themselves. The recursion ends at the first type without parameters,
// even if a type further out has some.
TypeList* MakeNormalGenericTypeArgsFromTypeParams(TypeRecord* type) {
    if (!type) return nullptr;
    if (IsInstantiatedForm(type) || IsGenericInstanceType(type)) return ImportFirstTypeArgs(type->gen.typeArgs, -1);
    if (!possibleGenericType[type->form] || !type->gen.typeParams) return nullptr;
    TypeList* args = MakeNormalGenericTypeArgsFromTypeParams(type->outerType);
    // The parameter list repeats those of the containers, which args already covers. With A, B, C
    // and a container counting 2, only C is added.
    Symbol* own = SkipParamList(type->gen.typeParams, CountTotalGenericParams(type->outerType));
    return LinkTypeArgsAtEnd(&args, MakeGenericTypeArgsFromGenericParams(own));
}

// Unlike MakeNormalGenericTypeArgsFromTypeParams, this walks on through a container that has no
// parameters itself but whose form may be generic, passing on what the types around it give. A
// form that cannot be generic ends the walk with null.
TypeList* CloneContainerTypeArgsOfContainer(TypeRecord* container) {
    if (!container) return nullptr;
    if (IsInstantiatedForm(container))
        return ImportFirstTypeArgs(container->gen.typeArgs, CountTotalGenericParams(container->gen.genericType));
    if (!possibleGenericType[container->form]) return nullptr;
    if (container->gen.typeArgs) return ImportFirstTypeArgs(container->gen.typeArgs, -1);
    TypeList* args = CloneContainerTypeArgsOfContainer(container->outerType);
    if (container->gen.typeParams) {
        // Skips as many parameters as there are arguments gathered so far, so each position is
        // filled once.
        Symbol* own = SkipParamList(container->gen.typeParams, CountTypeList(args));
        LinkTypeArgsAtEnd(&args, MakeGenericTypeArgsFromGenericParams(own));
    }
    return args;
}

TypeList* CloneContainerTypeArgs(TypeRecord* type) {
    return type ? CloneContainerTypeArgsOfContainer(type->outerType) : nullptr;
}

// Gives the innermost type on the chain of typeA that is identical to one on the chain of typeB.
// Both types count as part of their own chains, and the record returned is the one from typeA's
// side.
TypeRecord* FindCommonContainerTypeParams(TypeRecord* typeA, TypeRecord* typeB) {
    if (!typeA || !typeB) return nullptr;
    for (TypeRecord* a = typeA; a; a = a->outerType)
        for (TypeRecord* b = typeB; b; b = b->outerType)
            if (TypesIdentical(a, b)) return a;
    return nullptr;
}

// Types without a common container give 0, since the count of null is 0.
std::int32_t CountCommonContainerTypeParams(TypeRecord* typeA, TypeRecord* typeB) {
    return CountTotalGenericParams(FindCommonContainerTypeParams(typeA, typeB));
}

// Given ownArgs, it only puts the enclosing arguments in front of them. Otherwise it builds
// replacements from the container or context, splits the type's arguments into an enclosing part
// and a rest, replaces in both and joins them. Null means that there is no argument list to give.
TypeList* MakeFullTypeArgs(TypeRecord* container, TypeRecord* contextType, TypeRecord* type, TypeList* ownArgs) {
    if (!type || type == errorType) return ownArgs;
    TypeRecord* declaring = type->outerType;
    bool instantiated = IsInstantiatedForm(type);
    bool instance = IsGenericInstanceType(type);
    if (ownArgs) {
        // For an instance of TOuter<A, B>.TInner<C> over Integer, String, Byte and ownArgs Char,
        // the prefix is the first two arguments and the result Integer, String, Char.
        TypeList* prefix = nullptr;
        if (instantiated)
            prefix = CopyFirstTypeArgs(type->gen.typeArgs, CountTotalGenericParams(type->gen.genericType->outerType));
        else if (container)
            prefix = CloneContainerTypeArgsOfContainer(container);
        else
            prefix = CloneContainerTypeArgs(type);
        return LinkTypeArgsAtEnd(&prefix, ownArgs);
    }
    bool genericDeclaring =
        declaring && (IsInstantiatedForm(declaring) ||
                      (FormCarriesGenerics(declaring) && (declaring->gen.typeParams || declaring->gen.typeArgs)));
    if (!instantiated && !instance && !genericDeclaring) return nullptr;

    // Parameters to be replaced are those of the definition, so an instance is traced back to it.
    TypeRecord* origin = instantiated || instance ? type->gen.genericType : type;
    TypeReplaceList* replace = nullptr;
    TypeList* prefixArgs = nullptr;
    if (!container) {
        if (contextType && declaring && (type->form != kFormTypeParam || IsStructuredType(type->param.owner)))
            replace = BuildParamsInForceReplaceList(GetGenericParamList(contextType), declaring);
    } else {
        // These stay null when the container is neither instance nor definition; then nothing is
        // entered and prefixArgs stays empty.
        TypeRecord* generic = nullptr;
        TypeList* args = nullptr;
        if (IsInstantiatedForm(container)) {
            generic = container->gen.genericType;
            args = container->gen.typeArgs;
        } else if (IsGenericInstanceType(container)) {
            // The referenced type's own generic information names the instance it belongs to; a
            // type without any can only take the container's.
            TypeRecord* from = instantiated || possibleGenericType[type->form] ? type : container;
            generic = from->gen.genericType;
            args = from->gen.typeArgs;
        } else if (IsGenericDefinition(container)) {
            generic = container;
            args = CloneContainerTypeArgsOfContainer(container);
        }
        if (generic && args) {
            EnterTypeArgsToTypeReplaceList(&replace, generic, args);
            // The leading parameters that origin shares with generic through a common container
            // are entered too, so types written with origin's list are also replaced. With
            // TOuter<A, B> as generic and its nested TInner<C> as origin, the first two of A, B, C
            // are paired with args.
            EnterFirstParamsToArgs(&replace, GetGenericParamList(origin), args,
                                   CountCommonContainerTypeParams(generic, origin));
            if (contextType && possibleGenericType[contextType->form])
                EnterFirstParamsToArgs(&replace, GetGenericParamList(contextType), args,
                                       CountCommonContainerTypeParams(generic, contextType));
            prefixArgs = args;
        }
    }

    TypeList* enclosing = nullptr;
    // The number of leading arguments that belong to enclosing; the rest is taken from this
    // position on, so 0 leaves them all in the rest.
    std::int32_t count = 0;
    if (instantiated) {
        // A closed instance is not split: its arguments all go to the rest, and matter only if
        // there are replacements.
        if (IsOpenInstantiatedType(type)) {
            count = CountTotalGenericParams(type->gen.genericType->outerType);
            enclosing = ImportFirstTypeArgs(type->gen.typeArgs, count);
        }
    } else if (!instance) {
        // A type without arguments has no rest, so enclosing becomes the whole result. It comes
        // from the container if there is one, else from the type's own parameters, else from those
        // of the declaring type.
        count = CountTotalGenericParams(declaring);
        if (container)
            enclosing = ImportFirstTypeArgs(prefixArgs, count);
        else if (possibleGenericType[type->form] && type->gen.typeParams)
            enclosing = ImportFirstTypeArgs(MakeNormalGenericTypeArgsFromTypeParams(type), count);
        else if (declaring && possibleGenericType[declaring->form] && declaring->gen.typeParams)
            enclosing = ImportFirstTypeArgs(MakeNormalGenericTypeArgsFromTypeParams(declaring), count);
        else
            count = 0;
    } else if (IsOpenInstantiatedType(type)) {
        count = CountTotalGenericParams(declaring);
        enclosing = ImportFirstTypeArgs(type->gen.typeArgs, count);
    }

    // A closed type with nothing to replace and no enclosing arguments needs no new list.
    if (!replace && !enclosing && !IsOpenInstantiatedType(type)) return nullptr;
    // Copied so that the result holds no nodes of the type's own list, to which a caller could
    // otherwise append. With a count of 2, Integer, T, Byte leaves Byte.
    TypeList* rest =
        instantiated || instance ? CopyFirstTypeArgs(SkipTypeArgList(type->gen.typeArgs, count), -1) : nullptr;
    if (replace) {
        enclosing = ReplaceTypesInTypeList(&replace, enclosing);
        rest = ReplaceTypesInTypeList(&replace, rest);
    }
    return LinkTypeArgsAtEnd(&enclosing, rest);
}

// Completes typeArgs with the parameters that come after those of the enclosing types: A, B, C
// with a declaring type counting 2 and the arguments X, Y gives X, Y, C.
TypeList* MakeFullTypeArgsWithParamList(Symbol* params, TypeRecord* type, TypeList* typeArgs) {
    // Copied first, because the parameters are linked to the last node and would otherwise
    // lengthen the caller's list.
    TypeList* args = CopyFirstTypeArgs(typeArgs, -1);
    if (!type) return args;
    TypeRecord* declaring = type->outerType;
    if (!params) {
        if (possibleGenericType[type->form])
            params = type->gen.typeParams;
        else if (declaring && possibleGenericType[declaring->form])
            params = declaring->gen.typeParams;
    }
    // A type local to a routine counts the parameters of the type that declares the routine.
    if (!declaring && type->typeSym) {
        Symbol* routine = GetOuterProcSym(type->typeSym);
        if (routine && routine->type && routine->type->form == kFormProcedure) declaring = routine->type->outerType;
    }
    std::int32_t enclosing = 0;
    if (declaring) {
        // An instance is counted through its definition, which is where the parameters are listed.
        bool declaringInstance = IsInstantiatedForm(declaring) || IsGenericInstanceType(declaring);
        enclosing = CountTotalGenericParams(declaringInstance ? declaring->gen.genericType : declaring);
    }
    return LinkTypeArgsAtEnd(&args, MakeGenericTypeArgsFromGenericParams(SkipParamList(params, enclosing)));
}

// Works without a container or replacements: ownArgs take the place of the type's last arguments
// behind the enclosing ones. The nodes of ownArgs are linked in, not copied.
TypeList* MakeFullTypeArgsInExpr(TypeRecord* type, TypeList* ownArgs) {
    TypeList* prefix = nullptr;
    if (IsInstantiatedForm(type))
        prefix = CopyFirstTypeArgs(type->gen.typeArgs, CountTotalGenericParams(type->gen.genericType->outerType));
    else
        prefix = CloneContainerTypeArgs(type);
    return LinkTypeArgsAtEnd(&prefix, ownArgs);
}

// Pairs the parameters of each generic routine around the current scope with the copies in that
// scope's generic type, then replaces one by the other in typeArgs. Outside a scope with a generic
// type the list comes back untouched.
TypeList* FixGenericMethodTypeParamList(TypeList* typeArgs) {
    Scope* innermost = symtabState.curScope;
    if (!innermost || !innermost->genericType || !typeArgs) return typeArgs;
    std::int32_t mark = HZSize(heapZone);
    std::int32_t depth = 0;
    for (Scope* s = innermost; s; s = s->outer) ++depth;
    auto** chain = static_cast<Scope**>(HZAllocAligned(heapZone, depth * static_cast<std::int32_t>(sizeof(Scope*))));
    std::int32_t at = depth;
    // Filled from the back, so that index 0 is the outermost scope and the pairs are entered from
    // the outside inwards.
    for (Scope* s = innermost; s; s = s->outer) chain[--at] = s;
    TypeReplaceList* replace = nullptr;
    for (std::int32_t i = 0; i < depth; ++i) {
        Scope* s = chain[i];
        if (!s->genericType || !s->owner || !s->owner->type || s->owner->type->form != kFormProcedure) continue;
        TypeRecord* routineType = s->owner->type;
        // The scope's list starts with the parameters of the type declaring the routine; skipping
        // them leaves the copies of the routine's own.
        Symbol* copies = SkipParamList(s->genericType->gen.typeParams, CountTotalGenericParams(routineType->outerType));
        // The routine's own parameters are the last of its list, whether or not the list starts
        // with those of the types around it.
        std::int32_t surplus = CountGenericParamList(routineType->gen.typeParams) - CountGenericParamList(copies);
        // A routine list A, B, M against the single copy M has a surplus of 2, so pairing starts
        // at M; a list of M alone has a surplus of 0 and starts there too.
        Symbol* own = SkipParamList(routineType->gen.typeParams, surplus > 0 ? surplus : 0);
        for (; own && copies; own = own->next, copies = copies->next) {
            // The state of the type section sets the direction: in state 2 the routine's
            // parameters become the copies, in other states the copies become the routine's
            // parameters.
            if (symtabState.typeSectionState == 2)
                EnterTypeReplaceList(&replace, own->type, copies->type);
            else
                EnterTypeReplaceList(&replace, copies->type, own->type);
        }
    }
    HZShrink(heapZone, mark);
    return ReplaceTypesInTypeList(&replace, typeArgs);
}
