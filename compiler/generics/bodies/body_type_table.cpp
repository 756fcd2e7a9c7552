// The type table of a recorded body: importing types into a form any unit can name, entering them
// during the walk, turning each entry into one of the eight reference kinds, which local types a
// body may mention, and rebuilding a type from an entry.

#include <cstring>

#include "attributes.h"
#include "body_type_copies.h"
#include "constant_values.h"
#include "diagnostics.h"
#include "generic_instance_registry.h"
#include "generic_instance_symbols.h"
#include "generic_instances.h"
#include "generic_param_lists.h"
#include "generic_type_args.h"
#include "instantiation_entry_points.h"
#include "local_class_refs.h"
#include "member_correspondence.h"
#include "members.h"
#include "memory.h"
#include "portable_bodies.h"
#include "routine_flags.h"
#include "string_conversions.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_clones.h"
#include "type_records.h"
#include "unit_symbols.h"

// The forms from boolean to integer are tested as one range of form numbers; the 64-bit integer is
// tested by itself.
bool BodyOrdinalForm(std::uint8_t form) { return (form >= kFormBoolean && form <= kFormInteger) || form == kFormInt64; }

// False for null too, so the loop in BodyRebuildProcParams stops at the end of the list as well as
// at the first symbol of another kind.
bool BodyProcListEntry(const Symbol* s) {
    return s && (s->kind == kSymValParam || s->kind == kSymVarParam || s->kind == kSymResult || s->kind == kSymConst);
}

// The type must use the array layout, because arr is read without a test of the form. A negative
// size alone is not enough: the index type has to bear the symbol of a value parameter.
bool BodyHighBoundIndex(const TypeRecord* t) {
    return t->size < 0 && t->arr.indexType && t->arr.indexType->typeSym &&
           t->arr.indexType->typeSym->kind == kSymValParam;
}

void BodyRebuildMembers(CloneTypeContext* attrCtx, TypeRecord* copy, const TypeRecord* type,
                        void (*copyType)(void*, TypeRecord** slot), void* data) {
    Symbol* head = nullptr;
    Symbol** tail = &head;
    for (Symbol* m = type->st.members; m; m = m->next) {
        // Fields and the kinds from method to destructor are kept; other members are left out of
        // the copy.
        if (m->kind != kSymField && (m->kind < kSymMethod || m->kind > kSymDestructor)) continue;
        Symbol* c = CloneSymbol(m);
        // Both links are cleared so that the clone starts outside every list. The list and bucket
        // walks rely on a null link at the end.
        c->next = nullptr;
        c->hashNext = nullptr;
        CloneAttrs(attrCtx, c, m);
        SetContainerType(c, copy);
        *tail = c;
        tail = &c->next;
        // Takes the slot instead of the type, so that the member's type is replaced in place.
        copyType(data, &c->type);
    }
    copy->st.members = head;
    // The copy's name buckets hold its own members, in list order within a bucket.
    copy->st.memberTable = NewFieldScope(32);
    for (Symbol* c = head; c; c = c->next) {
        // The table has 32 buckets, so the mask 31 keeps the low five bits of the hash: 70 goes to
        // bucket 6. Each member is added at the end of its chain, since putting it in front would
        // reverse the order.
        Symbol** link = &copy->st.memberTable[c->hash & 31];
        while (*link) link = &(*link)->hashNext;
        *link = c;
    }
}

namespace {

// No body nests pointers this deep; a stored depth beyond it is damage.
constexpr std::uint32_t kMaxBodyPointerDepth = 1024;

// A pointer with a type symbol is a named type and is not unwrapped.
bool BodyAnonPointer(const TypeRecord* t) { return t && t->form == kFormPointer && !t->typeSym; }

TypeRecord* BodyShallowCopy(const TypeRecord* t) {
    // Copies as many bytes as a record of this form has. Everything it points to is still the
    // source's until the caller replaces it.
    return static_cast<TypeRecord*>(UnitDupMem(t, typeSizeOfForm[t->form]));
}

// A type-parameter list of its own for a copied generic type, entered as an anonymous generic type.
void BodyCloneGenericParams(CloneTypeContext* ctx, TypeRecord* copy) {
    if (!possibleGenericType[copy->form] || !copy->gen.typeParams) return;
    PBCloneGenericInfo(ctx, &copy->gen, copy);
    EnterAnonymousGenericType(copy);
}

// The index type of an open array or string whose bound is a parameter: a copy of the index
// type, named by a copy of the parameter.
TypeRecord* BodyCopyHighBoundIndex(TypeRecord* index, TypeRecord* (*copyType)(void*, TypeRecord*), void* data) {
    TypeRecord* copy = BodyShallowCopy(index);
    // A type that is its own base keeps that property: the copy becomes its own base and does not
    // refer back to the source.
    if (BodyOrdinalForm(index->form))
        copy->ord.baseType = index->ord.baseType == index ? copy : copyType(data, index->ord.baseType);
    Symbol* high = CloneSymbol(index->typeSym);
    high->flags &= static_cast<std::uint8_t>(~kBodyParamUseFlags);
    high->next = nullptr;
    // The copied symbol and the copied type refer to each other, and this link is what
    // BodyHighBoundIndex looks for.
    high->type = copy;
    copy->typeSym = high;
    return copy;
}

// A routine type's result, leading parameters and default values remade with copyType; the
// hidden high bound after an open array becomes the parameter that names the new index type.
void BodyRebuildProcParams(CloneTypeContext* attrCtx, TypeRecord* copy, TypeRecord* (*copyType)(void*, TypeRecord*),
                           void* data) {
    copy->proc.declUnit = symtabState.curUnit;
    copy->proc.resultType = copyType(data, copy->proc.resultType);
    // The copy is shallow, so this is still the source's list. It is kept until the end, where old
    // and new parameters are matched to carry over the default parameters.
    Symbol* source = copy->proc.params;
    Symbol* head = nullptr;
    Symbol** tail = &head;
    for (Symbol* s = source; BodyProcListEntry(s); s = s->next) {
        Symbol* c = CloneSymbol(s);
        c->next = nullptr;
        c->hashNext = nullptr;
        c->flags &= static_cast<std::uint8_t>(~kBodyParamUseFlags);
        CloneAttrs(attrCtx, c, s);
        c->type = copyType(data, s->type);
        if (s->kind == kSymConst) {
            CloneConstSymbolValue(c, s);
            CloneInlineBlob(c, s);
        }
        *tail = c;
        tail = &c->next;
        // An open array is followed by its high bound, and both are handled in one round. For the
        // list A, High, B with A open, the copies of A and High are linked, s moves on to High,
        // and the loop's step reaches B. Without that move High would be copied twice.
        bool open = s->type && s->type->size < 0 && (s->type->form == kFormArray || s->type->form == kFormShortString);
        if (!open || !s->next) continue;
        Symbol* high = s->next;
        TypeRecord* index = c->type ? c->type->arr.indexType : nullptr;
        // PBImportType leaves the index type of an unnamed array bearing the source's high bound,
        // so the copy is made here. Where PBCloneType has already given the array an index type
        // with a new parameter, the names differ and nothing is copied.
        if (index && index->typeSym == high) index = BodyCopyHighBoundIndex(index, copyType, data);
        if (index && index->typeSym && index->typeSym->kind == kSymValParam) {
            if (c->type && c->type->arr.indexType != index) {
                // The array type is duplicated before its index type is changed, so other users of
                // that type keep the index they had.
                c->type = BodyShallowCopy(c->type);
                c->type->arr.indexType = index;
            }
            Symbol* newHigh = index->typeSym;
            newHigh->next = nullptr;
            *tail = newHigh;
            tail = &newHigh->next;
            s = high;
        }
    }
    copy->proc.params = head;
    copy->proc.defaultParams = CorrespondingDefaultParams(copy->proc.defaultParams, source, head, false);
}

// These adapters fit the two type functions to one callback signature. The untyped argument is a
// clone context for importing and the body for cloning, so the function and its data have to be
// passed as a pair.
TypeRecord* BodyImportWith(void* ctx, TypeRecord* t) { return PBImportType(static_cast<CloneTypeContext*>(ctx), t); }

TypeRecord* BodyCloneWith(void* body, TypeRecord* t) { return PBCloneType(static_cast<PortableBody*>(body), t); }

void BodyCloneInto(void* body, TypeRecord** slot) { *slot = PBCloneType(static_cast<PortableBody*>(body), *slot); }

// The type a local-type walk is visiting, and the walks it is nested in: a type met again on the
// way down adds nothing new.
struct LocalTypeVisit {
    const TypeRecord* type;
    const LocalTypeVisit* outer;
};

// Declared ahead because this walk and the one over routine types call each other.
bool AcceptableLocal(const TypeRecord* t, const LocalTypeVisit* visited);

// A missing result type is accepted, since a procedure has none. A parameter without a type is
// refused, because AcceptableLocal returns false for null.
bool AcceptableLocalProc(const TypeRecord* t, const LocalTypeVisit* visited) {
    if (t->proc.resultType && !AcceptableLocal(t->proc.resultType, visited)) return false;
    for (Symbol* p = t->proc.params; p; p = p->next)
        if (BodyProcListEntry(p) && !AcceptableLocal(p->type, visited)) return false;
    return true;
}

// Type parameters and types named at unit level pass at once. Other types depend on their form
// and, where they have parts, on every part being acceptable.
bool AcceptableLocal(const TypeRecord* t, const LocalTypeVisit* outer) {
    if (!t || t == errorType) return false;
    // Has to come before the descent. A local record with a field that points to the same record
    // meets itself again and gets true there; its remaining fields still decide the outcome.
    // Without this test the recursion would not end.
    for (const LocalTypeVisit* v = outer; v; v = v->outer)
        if (v->type == t) return true;
    // The link lives on the call stack and is passed down by address, so it is valid exactly as
    // long as the nested calls that read it.
    LocalTypeVisit visited{t, outer};
    if (t->form == kFormTypeParam) return true;
    if (t->typeSym && t->typeSym->level <= 0 && t->typeSym->kind == kSymType) return true;
    switch (t->form) {
        case kFormPointer: return !t->ptr.baseType || AcceptableLocal(t->ptr.baseType, &visited);
        case kFormDynArray: return AcceptableLocal(t->dyn.arrayType, &visited);
        case kFormClassRef: return AcceptableLocal(t->ref.classType, &visited);
        case kFormProcedure: return AcceptableLocalProc(t, &visited);
        case kFormSet: return AcceptableLocal(t->set.elementType, &visited);
        case kFormShortString:
        case kFormArray: return AcceptableLocal(t->arr.elementType, &visited);
        case kFormInterface: return (t->st.intf.intfFlags & 0x40) != 0;
        case kFormRecord:
            // A local record may hold nothing but fields: a single member of another kind refuses
            // it.
            for (Symbol* m = t->st.members; m; m = m->next)
                if (m->kind != kSymField || !AcceptableLocal(m->type, &visited)) return false;
            return true;
        case kFormInstantiated:
            if (!AcceptableLocal(t->gen.genericType, &visited)) return false;
            for (TypeList* a = t->gen.typeArgs; a; a = a->next)
                if (!AcceptableLocal(a->type, &visited)) return false;
            return true;
        // These forms are refused only when local or unnamed; one named at unit level was accepted
        // above.
        case kFormClass:
        case kFormObject:
        case kFormVariant:
        case kFormFile:
        case kFormText:
        case kFormHelper: return false;
        default: return true;
    }
}

// A depth of 2 over T gives a pointer to a pointer to T, and a depth of 0 gives T itself.
TypeRecord* WrapInPointers(TypeRecord* t, std::uint32_t depth) {
    for (std::uint32_t i = 0; i < depth; ++i) t = NewPointerType(t, nullptr);
    return t;
}

// The type as a rebuilt body uses it: a named type through its imported symbol.
TypeRecord* BodyImportedNamed(TypeRecord* t) {
    // An unnamed type, or one whose import gives no symbol, is returned unchanged.
    if (t && t->typeSym)
        if (Symbol* s = ImportTypeSymbol(t)) return s->type;
    return t;
}

TypeRecord* BodyLocalClassOf(TypeRecord* cls) {
    if (PBIsGenericInstance(cls)) return PBMakeLocalGenericInstType(nullptr, cls, 0, nullptr);
    return BodyImportedNamed(cls);
}

}  // namespace

// Returns the plain table index, not the odd form used for symbols. It does not search, so
// PBRecordType is the one to call for a type that may already have an entry.
std::int32_t PBRecordNewType(PortableBody* body, TypeRecord* type) {
    if (body->typeCount == body->typeCapacity) PBExpandTypeTab(body, body->typeCapacity * 2);
    body->types[body->typeCount] = type;
    return static_cast<std::int32_t>(body->typeCount++);
}

// Types are compared by address, so the search has to be made with the imported form, which is
// what PBRecordType stores.
std::int32_t PBFindType(const PortableBody* body, const TypeRecord* type) {
    for (std::uint32_t i = 0; i < body->typeCount; ++i)
        if (body->types[i] == type) return static_cast<std::int32_t>(i);
    return -1;
}

// The type is imported before the search, so that a type named in another unit is found under the
// form the table holds. Index 0, the null entry, is the answer for a null type.
std::int32_t PBRecordType(PortableBody* body, TypeRecord* type) {
    TypeRecord* imported = PBImportType(nullptr, type);
    if (!imported) return 0;
    std::int32_t i = PBFindType(body, imported);
    return i >= 0 ? i : PBRecordNewType(body, imported);
}

// A type without a unit does not count as external.
int PBIsExternalType(TypeRecord* type) {
    UnitRecord* unit = GetUnitOfType(type);
    return unit && unit != symtabState.curUnit ? 1 : 0;
}

// Builds new list cells and leaves the source list alone; an empty list gives null.
TypeList* PBImportTypeList(CloneTypeContext* ctx, TypeList* list) {
    TypeList* head = nullptr;
    TypeList** tail = &head;
    for (; list; list = list->next) {
        auto* c = static_cast<TypeList*>(UnitAllocZ(sizeof(TypeList)));
        c->type = PBImportType(ctx, list->type);
        *tail = c;
        tail = &c->next;
    }
    return head;
}

void PBCloneGenericInfo(CloneTypeContext*, GenericInfo* holder, TypeRecord* type) {
    holder->typeParams = CloneGenericParamList(holder->typeParams, type);
}

// The attribute cloner calls this for types it meets, and callbackData must then be the body. In
// PBITReplaceTypeCallBack the same field holds the import context, which may be null.
TypeRecord* PBFIPTReplaceTypeCallBack(CloneTypeContext* ctx, TypeRecord* type) {
    return PBCloneType(static_cast<PortableBody*>(ctx->callbackData), type);
}

TypeRecord* PBITReplaceTypeCallBack(CloneTypeContext* ctx, TypeRecord* type) {
    return PBImportType(static_cast<CloneTypeContext*>(ctx->callbackData), type);
}

void PBITFixImportProcType(CloneTypeContext* ctx, TypeRecord* copy) {
    // A second context serves the attributes of the parameters. It carries the caller's context as
    // data, so types inside attributes are imported in the same way as the parameter types.
    CloneTypeContext attrCtx;
    InitCloneTypeContext(&attrCtx);
    attrCtx.replaceType = PBITReplaceTypeCallBack;
    attrCtx.callbackData = ctx;
    BodyRebuildProcParams(&attrCtx, copy, BodyImportWith, ctx);
    FinalizeCloneTypeContext(&attrCtx);
}

// Makes the instance again from a generic and arguments that the current unit can name. A type
// without a generic is returned as it is. With wantSymbol set, an instance that has no symbol is
// given one, unless the context's callback supplied the result.
TypeRecord* PBMakeLocalGenericInstType(CloneTypeContext* ctx, TypeRecord* type, int wantSymbol, const char*) {
    if (!type) return nullptr;
    TypeRecord* generic = type->gen.genericType;
    if (!generic) return type;
    Symbol* gs = generic->typeSym;
    // The generic is imported by name when its symbol is an import entry, when it belongs to the
    // current unit, or when its symbol is at level 0 and has the interface flag. Otherwise a class
    // reference is made locally, and what is left goes to the context's callback if there is one.
    if (gs &&
        (PBIsImportEntry(gs) || !PBIsExternalType(generic) || (gs->level == 0 && (gs->flags & kSymFlagInterface)))) {
        generic = BodyImportedNamed(generic);
    } else if (generic->form == kFormClassRef) {
        generic = MakeLocalClassRefType(generic);
    } else if (ctx && ctx->replaceType) {
        // The callback replaces the whole instance, so its arguments are not imported here.
        TypeRecord* r = ctx->replaceType(ctx, type);
        // Until the decoder's callback path is settled: closed instances are instantiated, as
        // without a callback.
        if (PBIsGenericInstance(r) && !IsOpenConstructedGenericTypeArgs(r->gen.typeArgs)) InstantiateGenericType(r);
        return r;
    }
    TypeList* args = PBImportTypeList(ctx, type->gen.typeArgs);
    TypeRecord* instance = MakeGenericInstTypeImported(generic, args, kGenInstMade);
    // A symbol is made on request only: callers that name the type in a symbol entry need one,
    // while PBImportType does not.
    if (wantSymbol && !instance->typeSym) MakeGenericInstLocalSymbol(instance);
    // An instance whose arguments are still open has nothing definite to be built from, so it is
    // left as a reference to its generic.
    if (!IsOpenConstructedGenericTypeArgs(args)) InstantiateGenericType(instance);
    return instance;
}

// Looks for a shared form first: a local instance, the callback's replacement, the type parameter
// itself, the imported symbol's type or a standard type. What remains is copied part by part. The
// result can therefore be a type that others use, and callers must not change it.
TypeRecord* PBImportType(CloneTypeContext* ctx, TypeRecord* type) {
    if (!type || type == errorType) return type;
    if (PBIsGenericInstance(type)) return PBMakeLocalGenericInstType(ctx, type, 0, nullptr);
    if (ctx && ctx->replaceType) {
        TypeRecord* r = ctx->replaceType(ctx, type);
        // Getting the same type back means that the callback has no replacement, and the import
        // goes on.
        if (r != type) return r;
    }
    if (type->form == kFormTypeParam) return type;
    if (type->typeSym)
        if (Symbol* s = ImportTypeSymbol(type)) return s->type;
    // The procedure type of a generic method has to become the type of the matching method in the
    // replaced declaring type. A copy would get type parameters of its own, which are not those of
    // that method.
    if (type->form == kFormProcedure && type->gen.typeParams && type->outerType && ctx && ctx->replaceType) {
        TypeRecord* oldDecl = type->outerType;
        TypeRecord* newDecl = ctx->replaceType(ctx, oldDecl);
        if (newDecl && newDecl != oldDecl && IsStructuredType(oldDecl) && IsStructuredType(newDecl)) {
            Symbol* method = FindMethodFromProcType(oldDecl, type);
            Symbol* counterpart =
                method ? FindCorrespondingMemberSymLevel(method, oldDecl->st.members, newDecl->st.members) : nullptr;
            if (counterpart) return counterpart->type;
        }
    }
    // The string forms map to standard types without a copy. Instances were dealt with above, and
    // a class, interface or object that cannot be imported by symbol cannot be rebuilt here, so
    // these are internal errors.
    switch (type->form) {
        case kFormUntyped: return StdType(kStdUntyped);
        case kFormAnsiString: return AnsiStringType();
        case kFormWideString: return WideStringType();
        case kFormUnicodeString: return UnicodeStringType();
        case kFormInstantiated: InternalError("I", kIUnexpectedForm);
        case kFormClass:
        case kFormInterface:
        case kFormObject: InternalError("I", kIAnonymousClass);
        default: break;
    }
    // Parts are still shared with the source at this point; the switch below replaces those that
    // hold types.
    TypeRecord* copy = BodyShallowCopy(type);
    BodyCloneGenericParams(ctx, copy);
    switch (type->form) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
        case kFormInt64:
            copy->ord.baseType = type->ord.baseType == type ? copy : PBImportType(ctx, type->ord.baseType);
            break;
        case kFormClassRef: copy->ref.classType = PBImportType(ctx, type->ref.classType); break;
        case kFormPointer:
            copy->ptr.declUnit = symtabState.curUnit;
            copy->ptr.baseType = PBImportType(ctx, type->ptr.baseType);
            break;
        case kFormDynArray:
            copy->dyn.declUnit = symtabState.curUnit;
            copy->dyn.arrayType = PBImportType(ctx, type->dyn.arrayType);
            break;
        case kFormProcedure: PBITFixImportProcType(ctx, copy); break;
        case kFormSet: copy->set.elementType = PBImportType(ctx, type->set.elementType); break;
        case kFormShortString:
        case kFormArray:
            // An index type that bears a high-bound parameter is left alone here, because
            // BodyRebuildProcParams has to pair it with the new parameter.
            if (!BodyHighBoundIndex(type)) copy->arr.indexType = PBImportType(ctx, type->arr.indexType);
            copy->arr.elementType = PBImportType(ctx, type->arr.elementType);
            break;
        default: break;
    }
    return copy;
}

void PBEnterMTypeArgs(PortableBody* body) {
    // Looks at outside routines only. PBSetSymRefMTypeArgs later searches for these entries, which
    // is why they must exist before the symbol entries are built.
    for (std::uint32_t i = body->localSymCount; i < body->symCount; ++i) {
        Symbol* s = body->symbols[i];
        if (!PBIsRoutineKind(s->kind) || !s->type || s->type->form != kFormProcedure) continue;
        for (TypeList* a = s->type->gen.typeArgs; a; a = a->next) PBRecordType(body, a->type);
    }
}

int IsAcceptableLocalType(TypeRecord* type) { return AcceptableLocal(type, nullptr) ? 1 : 0; }

// Finds a routine among the body's symbols whose result or parameter has exactly this type, which
// gives a type without a unit-level name a way to be named. Position 0 is the result and
// parameters count from 1. The outputs are set only when 1 is returned.
int PBFindLocalType(const PortableBody* body, const TypeRecord* type, Symbol** routine, std::uint32_t* position) {
    for (std::uint32_t i = 0; i < body->symCount; ++i) {
        // PBShrinkTable sets symbols to null, and after that the symbols are read from the
        // finished entries.
        Symbol* s = body->symbols ? body->symbols[i] : body->symRefEntries[i].symbol;
        if (!s || (s->kind != kSymProc && s->kind != kSymForwardProc)) continue;
        TypeRecord* t = s->type;
        if (!t || t->form != kFormProcedure) continue;
        if (t->proc.resultType == type) {
            *routine = s;
            *position = 0;
            return 1;
        }
        std::uint32_t n = 1;
        for (Symbol* p = t->proc.params; p; p = p->next, ++n) {
            // Labels and namespaces are passed over but still counted, so the position is the
            // place in the whole list. PBBuildTypeRefType steps through the list in the same way.
            if (p->kind == kSymLabel || p->kind == kSymNamespace || p->type != type) continue;
            *routine = s;
            *position = n;
            return 1;
        }
    }
    return 0;
}

// Gives the place, counted from 0, of the owner's value parameter that names this type, or -1.
// That parameter is the high bound standing right after its array, so callers subtract 1 to get
// the array's place.
std::int32_t FindOpenArrayIndex(const PortableBody* body, const TypeRecord* type) {
    if (!type || !type->typeSym || !body->ownerSym) return -1;
    TypeRecord* proc = body->ownerSym->type;
    if (!proc || proc->form != kFormProcedure) return -1;
    std::int32_t k = 0;
    for (Symbol* p = proc->proc.params; p; p = p->next, ++k)
        if (p == type->typeSym) return p->kind == kSymValParam ? k : -1;
    return -1;
}

namespace {
// The body of a generic routine, or of a method of a generic type, is being compiled.
bool CompilingGenericRoutine() { return symtabState.curScope && symtabState.curScope->inGeneric; }

// The field number of the symbol the body belongs to, in the type declaring it.
std::uint32_t DeclaringFieldNumber(PortableBody* body) {
    // The number is taken from the declaring symbol's own container, so it is valid only together
    // with that type.
    Symbol* decl = GetMemberRefSym(&body->declRef);
    if (!decl) InternalError("I", kIMethodNotFound);
    return GetFldNum(GetContainerType(decl), decl);
}
}  // namespace

// Tests the special kinds one after another and falls back to the plain kind. Each special kind
// describes a type by something that can be found again, such as an owner and an index, and
// PBBuildTypeRefType turns it back into a type.
int PBSetTypeRef(PortableBody* body, TypeRefEntry* entry, TypeRecord* type, std::uint32_t depth, int mayClone) {
    TypeRecord* t = type;
    std::uint32_t d = depth;
    // Unnamed pointers are peeled off and counted: from depth 0, a pointer to a pointer to T
    // leaves t at T and d at 2. A named pointer stops the loop.
    while (BodyAnonPointer(t)) {
        t = t->ptr.baseType;
        ++d;
    }
    // The null type at index 0 ends here, as a plain reference to null.
    if (!t || t == errorType) {
        entry->kind = kTypeRefPlain;
        entry->type = t;
        return 1;
    }
    // A type parameter is described by its owner and its index in the owner's list. For a
    // parameter of a method, the owner is given as the declaring type and the method's field
    // number.
    if (t->form == kFormTypeParam) {
        TypeRecord* owner = t->param.owner;
        if (owner && owner->form == kFormProcedure) {
            TypeRecord* decl = owner->outerType;
            Symbol* method = decl ? FindMethodFromProcType(decl, owner) : nullptr;
            std::uint32_t c;
            if (method) {
                c = GetFldNum(decl, method);
            } else {
                // Only a generic constant expression meets a method's parameter outside that method.
                if (body->bodyKind != kBodyRoutineConst) InternalError("I", kIMethodNotFound);
                c = CompilingGenericRoutine() ? 1 : DeclaringFieldNumber(body);
            }
            // Field number 0 cannot be stored, because PBGetGenericMethodParamType takes any
            // number below 1 for damage.
            if (c == 0) InternalError("I", kIMethodNotFound);
            entry->kind = kTypeRefMethodParam;
            entry->type = PBImportType(nullptr, decl);
            entry->methodFieldNumber = static_cast<std::int32_t>(c);
        } else {
            // A class reference is remade locally. Any other owner has to have a symbol, since
            // that is how it is imported.
            if (owner && owner->form == kFormClassRef) {
                owner = MakeLocalClassRefType(owner);
            } else {
                if (!owner || !owner->typeSym) InternalError("I", kIParamOwnerNoSymbol);
                owner = BodyImportedNamed(owner);
            }
            entry->kind = kTypeRefGenericParam;
            entry->type = owner;
        }
        entry->depth = d;
        entry->index = t->typeSym ? GetGenericParamIndex(t->typeSym) : 0;
        return 1;
    }
    // Stored through its class; PBGetClassRefType finds the reference type again from the class's
    // VMT symbol.
    if (t->form == kFormClassRef && !t->typeSym) {
        entry->kind = kTypeRefClassRef;
        entry->type = BodyLocalClassOf(t->ref.classType);
        entry->depth = d;
        return 1;
    }
    // The index type of one of the owner's own open arrays. In the list A, High the bound High is
    // found at 1 and the stored index is 0, the place of A. A bound at 0 would have no array
    // before it, hence the internal error.
    if (t->typeSym && t->typeSym->kind == kSymValParam) {
        std::int32_t k = FindOpenArrayIndex(body, t);
        if (k >= 0) {
            if (k < 1) InternalError("I", kIOpenArrayAtZero);
            entry->kind = kTypeRefOpenArrayIndex;
            entry->depth = d;
            entry->index = static_cast<std::uint32_t>(k - 1);
            return 1;
        }
    }
    // The array is recognised through its index type, so it gets the same number as that index
    // type, and only the kind tells the two apart.
    if (t->form == kFormArray && t->size < 0) {
        std::int32_t k = FindOpenArrayIndex(body, t->arr.indexType);
        if (k >= 0) {
            if (k < 1) InternalError("I", kIOpenArrayAtZero);
            entry->kind = kTypeRefOpenArray;
            entry->depth = d;
            entry->index = static_cast<std::uint32_t>(k - 1);
            return 1;
        }
    }
    if (t->typeSym && t->typeSym->level > 0) {
        // The search starts with the whole type and peels one unnamed pointer in each round, so
        // the match needing the fewest extra pointers wins. If the type is a pointer to local type
        // T and a parameter has type T, the first round fails and the second succeeds with a level
        // one higher.
        std::uint32_t level = depth;
        for (TypeRecord* at = type; at; at = at->ptr.baseType, ++level) {
            Symbol* routine;
            std::uint32_t position;
            if (PBFindLocalType(body, at, &routine, &position)) {
                // The routine was found in the symbol table, so this adds a use and no new entry.
                PBRecordSym(body, routine);
                entry->kind = kTypeRefLocalRoutine;
                entry->type = at;
                entry->symbol = routine;
                entry->depth = level;
                entry->index = position;
                return 1;
            }
            // A named pointer is a type of its own and must not be peeled, so the search ends with
            // it.
            if (!BodyAnonPointer(at)) break;
        }
        // No routine in the table leads to this local type, so it is stored as it is, without a
        // clone even when mayClone is set.
        entry->kind = kTypeRefPlain;
        entry->type = type;
        return 1;
    }
    entry->kind = kTypeRefPlain;
    // Stores the original type, pointers included, and not the peeled one. No depth is stored, as
    // the reader returns a plain type without adding pointers.
    entry->type = mayClone ? PBCloneType(body, type) : type;
    return 1;
}

int PBBuildTypeRef(PortableBody* body) {
    body->typeRefs =
        static_cast<TypeRefEntry*>(UnitAllocZ(static_cast<std::int32_t>(sizeof(TypeRefEntry) * body->typeCount)));
    // The entries stand in table order, so an index recorded during the walk is valid for both
    // arrays. PBCloneType may add symbols here but no types, which keeps the count fixed.
    for (std::uint32_t i = 0; i < body->typeCount; ++i) PBSetTypeRef(body, &body->typeRefs[i], body->types[i], 0, 1);
    return 1;
}

void PBFixImportProcType(PortableBody* body, TypeRecord* copy) {
    // A routine value of an object holds two pointers, code and instance: 8 bytes on 32-bit x86
    // and 16 on the other targets. A plain routine value takes its size from the standard pointer.
    if (copy->proc.routineFlags & kProcFlagOfObject) {
#ifdef QX_TARGET_X86
        SetTypeSizeAndAlignCode(copy, 8, 3);
#else
        SetTypeSizeAndAlignCode(copy, 16, 3);
#endif
    } else {
        TypeRecord* pointer = StdType(kStdPointer);
        SetTypeSizeAndAlignCode(copy, pointer->size, static_cast<std::uint8_t>(pointer->align & 0x0F));
    }
    CloneTypeContext attrCtx;
    InitCloneTypeContext(&attrCtx);
    attrCtx.replaceType = PBFIPTReplaceTypeCallBack;
    // The callback expects the body in this field and passes each type to PBCloneType, as
    // BodyCloneWith does for the parameters.
    attrCtx.callbackData = body;
    BodyRebuildProcParams(&attrCtx, copy, BodyCloneWith, body);
    FinalizeCloneTypeContext(&attrCtx);
}

// Gives a form of the type that the body can keep. Type parameters stay, types named at unit level
// are imported, closed local types of the current unit are used as they are, and the rest is
// rebuilt with its parts cloned in turn.
TypeRecord* PBCloneType(PortableBody* body, TypeRecord* type) {
    if (!type || type == errorType || type->form == kFormTypeParam) return type;
    if (Symbol* ts = type->typeSym) {
        if (ts->level <= 0) {
            // Recording the symbol can add an entry to the symbol table, so types have to be
            // cloned before PBBuildSymRef runs.
            PBRecordSym(body, ts);
            if (PBIsGenericInstance(type)) return PBMakeLocalGenericInstType(nullptr, type, 0, nullptr);
            return BodyImportedNamed(type);
        }
        // A local type that is still open, or that belongs to another unit, goes on to be copied
        // and loses its name at the end.
        if (!IsOpenConstructedType(type) && GetUnitOfType(type) == symtabState.curUnit) return type;
    }
    if (type->form == kFormUntyped) return StdType(kStdUntyped);
    // An instance is made again from its generic and its cloned arguments instead of being copied
    // field by field.
    if (type->form == kFormInstantiated) {
        TypeList* args = nullptr;
        TypeList** tail = &args;
        for (TypeList* a = type->gen.typeArgs; a; a = a->next) {
            auto* c = static_cast<TypeList*>(UnitAllocZ(sizeof(TypeList)));
            c->type = PBCloneType(body, a->type);
            *tail = c;
            tail = &c->next;
        }
        return MakeGenericInstTypeImported(BodyImportedNamed(type->gen.genericType), args, kGenInstMade);
    }
    TypeRecord* copy = BodyShallowCopy(type);
    copy->outerType = PBCloneType(body, type->outerType);
    BodyCloneGenericParams(nullptr, copy);
    switch (type->form) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
        case kFormInt64:
            // A self-based ordinal is tested for first; cloning its base would call this function
            // with the same type again and again.
            copy->ord.baseType = type->ord.baseType == type ? copy : PBCloneType(body, type->ord.baseType);
            break;
        case kFormClassRef: copy->ref.classType = PBCloneType(body, type->ref.classType); break;
        case kFormPointer:
            copy->ptr.declUnit = symtabState.curUnit;
            copy->ptr.baseType = PBCloneType(body, type->ptr.baseType);
            break;
        case kFormDynArray:
            copy->dyn.declUnit = symtabState.curUnit;
            copy->dyn.arrayType = PBCloneType(body, type->dyn.arrayType);
            break;
        case kFormProcedure: PBFixImportProcType(body, copy); break;
        // A real literal with at most four decimals has a scaled real type of its own, with no
        // type symbol; its kind and scale are all there is to copy, as when a body's types are
        // imported.
        case kFormReal: break;
        case kFormSet: copy->set.elementType = PBCloneType(body, type->set.elementType); break;
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormArray:
            // Asked first because this index type bears a parameter's symbol and not the name of a
            // type. It gets its own copy together with a copy of the parameter.
            if (BodyHighBoundIndex(type))
                copy->arr.indexType = BodyCopyHighBoundIndex(type->arr.indexType, BodyCloneWith, body);
            else
                copy->arr.indexType = PBCloneType(body, type->arr.indexType);
            copy->arr.elementType = PBCloneType(body, type->arr.elementType);
            break;
        case kFormInterface:
        case kFormRecord:
        case kFormObject: {
            CloneTypeContext attrCtx;
            InitCloneTypeContext(&attrCtx);
            attrCtx.replaceType = PBFIPTReplaceTypeCallBack;
            attrCtx.callbackData = body;
            // BodyCloneInto and the attribute callback both lead to PBCloneType, so member types
            // and the types inside attributes are treated alike.
            BodyRebuildMembers(&attrCtx, copy, type, BodyCloneInto, body);
            FinalizeCloneTypeContext(&attrCtx);
            break;
        }
        default: InternalError("I", kIUnexpectedForm);
    }
    // The shallow copy still carries the source's symbol. Keeping it would make the copy pass for
    // the named type wherever typeSym is tested.
    copy->typeSym = nullptr;
    return copy;
}

// The stored owner must be of a form that can be generic and must have a parameter list containing
// the index; anything else means a damaged body. With wrap at 0 the caller adds the pointers
// itself, as PBBuildTypeRefType does.
TypeRecord* PBGetGenericParamType(PortableBody* body, const TypeRefEntry* entry, int wrap) {
    TypeRecord* owner = entry->type;
    if (!owner || !possibleGenericType[owner->form] || !owner->gen.typeParams) PBCorrupt(body);
    Symbol* param = GetNthGenericParamInList(owner->gen.typeParams, static_cast<std::int32_t>(entry->index));
    if (!param || !param->type) PBCorrupt(body);
    return wrap ? WrapInPointers(param->type, entry->depth) : param->type;
}

TypeRecord* PBGetGenericMethodParamType(PortableBody* body, const TypeRefEntry* entry, int wrap) {
    if (entry->methodFieldNumber <= 0) PBCorrupt(body);
    // The field number is resolved in the declaring type, and the parameter is then taken from the
    // list of the method found there, not from the list of the type.
    Symbol* method = FldLookupByFldNum(entry->type, static_cast<std::uint32_t>(entry->methodFieldNumber));
    TypeRecord* proc = method ? method->type : nullptr;
    if (!proc || proc->form != kFormProcedure || !proc->gen.typeParams) PBCorrupt(body);
    Symbol* param = GetNthGenericParamInList(proc->gen.typeParams, static_cast<std::int32_t>(entry->index));
    if (!param || !param->type) PBCorrupt(body);
    return wrap ? WrapInPointers(param->type, entry->depth) : param->type;
}

TypeRecord* PBGetClassRefType(PortableBody* body, const TypeRefEntry* entry) {
    TypeRecord* cls = entry->type;
    if (!cls) PBCorrupt(body);
    // An instance is instantiated first, because the VMT symbol is read from an actual class.
    if (PBIsGenericInstance(cls)) {
        TypeRecord* generic = BodyImportedNamed(cls->gen.genericType);
        TypeList* args = PBImportTypeList(nullptr, cls->gen.typeArgs);
        cls = InstantiateGenericType(MakeGenericInstTypeImported(generic, args, kGenInstMade));
    }
    if (!cls || cls->form != kFormClass || !cls->st.cls.vmtSym) PBCorrupt(body);
    Symbol* vmt = ImportMethodOrVMT(cls->st.cls.vmtSym);
    if (!vmt || !vmt->type) PBCorrupt(body);
    // The type of the VMT symbol is the class reference type that PBSetTypeRef took apart.
    return vmt->type;
}

// The reverse of PBSetTypeRef. The callback supplies the parameter for the two open array kinds
// and may be null for entries of other kinds. An entry that does not resolve is treated as damage,
// while a missing callback is an internal error.
TypeRecord* PBBuildTypeRefType(PortableBody* body, const TypeRefEntry* entry, PBParamCallback callback, void* data) {
    // Checked before use, because a damaged depth would otherwise make WrapInPointers build that
    // many pointer types.
    if (entry->kind >= kTypeRefKindCount || entry->depth > kMaxBodyPointerDepth) PBCorrupt(body);
    TypeRecord* t = nullptr;
    switch (entry->kind) {
        case kTypeRefSymbolType:
            if (!entry->symbol || !entry->symbol->type) PBCorrupt(body);
            t = BodyImportedNamed(entry->symbol->type);
            break;
        case kTypeRefLocalRoutine: {
            Symbol* routine = entry->symbol;
            TypeRecord* proc = routine ? routine->type : nullptr;
            if (!proc || proc->form != kFormProcedure) PBCorrupt(body);
            if (entry->index == 0) {
                t = proc->proc.resultType;
            } else {
                Symbol* p = proc->proc.params;
                // Parameter positions start at 1, so index 1 takes no step and index 3 takes two.
                // Running off the list leaves p null.
                for (std::uint32_t i = 1; p && i < entry->index; ++i) p = p->next;
                if (!p) PBCorrupt(body);
                t = p->type;
            }
            if (!t) PBCorrupt(body);
            t = BodyImportedNamed(t);
            break;
        }
        // Returned at once, since a plain type still has its own pointers and must not be wrapped
        // again.
        case kTypeRefPlain: return entry->type;
        case kTypeRefGenericParam: t = PBGetGenericParamType(body, entry, 0); break;
        case kTypeRefClassRef: t = PBGetClassRefType(body, entry); break;
        case kTypeRefMethodParam: t = PBGetGenericMethodParamType(body, entry, 0); break;
        case kTypeRefOpenArrayIndex:
        case kTypeRefOpenArray: {
            if (!callback) InternalError("I", kINoParamCallback);
            // The index is the place of the open array itself, counted from 0, because
            // PBSetTypeRef has already subtracted 1 from the place of the bound.
            Symbol* param = callback(body, entry->index, data);
            if (!param || !param->type) PBCorrupt(body);
            t = param->type;
            // Both kinds lead to the same parameter: the array kind takes its type, the index kind
            // goes one step further to the index type. The form is tested because arr is valid
            // only for array layouts.
            if (entry->kind == kTypeRefOpenArrayIndex) {
                if (t->form != kFormArray && t->form != kFormShortString) PBCorrupt(body);
                t = t->arr.indexType;
                if (!t) PBCorrupt(body);
            }
            break;
        }
        default: PBCorrupt(body);
    }
    return WrapInPointers(t, entry->depth);
}
