// Forwarders of inherited constructors and of hidden inherited overloads.

#include "hpp_inherited_forwarders.h"

#include <set>
#include <string>

#include "cpp_names.h"
#include "declaration_status.h"
#include "diagnostics.h"
#include "generic_identity.h"
#include "hpp_attributes.h"
#include "hpp_class_members.h"
#include "hpp_qualified_names.h"
#include "hpp_routine_prototypes.h"
#include "hpp_state.h"
#include "hpp_text.h"
#include "hpp_type_declarations.h"
#include "hpp_type_names.h"
#include "memory.h"
#include "name_hash.h"
#include "overload_sets.h"
#include "routine_flags.h"
#include "string_buffers.h"
#include "symbol.h"
#include "type_records.h"

namespace hpp {

namespace {

bool IsCtorKind(const Symbol* sym) { return sym->kind == kSymConstructor || sym->kind == kSymDestructor; }

bool IsOverloaded(const Symbol* sym) {
    return sym->type && sym->type->form == kFormProcedure && (sym->type->proc.routineFlags & kProcFlagOverload);
}

bool IsParam(const Symbol* p) { return p && (p->kind == kSymValParam || p->kind == kSymVarParam); }

// The parameters that take part in matching: past the hidden first one, hidden ones skipped.
Symbol* NextMatched(Symbol* p) {
    while (p && IsParam(p) && p->name[0] == '.') p = p->next;
    // A symbol that is not a parameter ends the list, so callers see null there just as at the
    // real end.
    return IsParam(p) ? p : nullptr;
}

bool IsNamed(const TypeRecord* type, const char* name) {
    return type && type->typeSym && NameCmp(type->typeSym->name, name) == 0;
}

bool IsIntegerOrHresult(const TypeRecord* type) {
    return type && type->form == kFormInteger && (IsNamed(type, "Integer") || IsNamed(type, "HRESULT"));
}

// A missing result type and an untyped one both mean that there is nothing to return.
bool IsVoidResult(const TypeRecord* type) { return !type || type->form == kFormUntyped; }

// The method type parameter is one of the routine type's own.
bool OwnedBy(const TypeRecord* param, const TypeRecord* routine) {
    return param && param->form == kFormTypeParam && routine && param->param.owner == routine;
}

}  // namespace

// Decides whether two types count as the same in a signature. The routine types are needed to
// compare method type parameters, which belong to different owners and so match by position. Two
// null types are equal, as for two procedures without a result, and the error type matches
// everything.
int HppSameParType(TypeRecord* a, TypeRecord* b, TypeRecord* routineA, TypeRecord* routineB) {
    if (a == b) return 1;
    if (a == errorType || b == errorType) return 1;
    if (!a || !b) return 0;
    // Arrays with a negative size are compared by their element types alone, at every nesting
    // level.
    if (a->size < 0 && b->size < 0 && a->form == b->form && (a->form == kFormArray || a->form == kFormDynArray))
        return HppSameParType(a->arr.elementType, b->arr.elementType, routineA, routineB);
    // Integer and HRESULT are interchangeable here, so routines differing only in that choice
    // count as having the same signature.
    if (IsIntegerOrHresult(a) && IsIntegerOrHresult(b)) return 1;
    if (a->form == kFormInstantiated || b->form == kFormInstantiated)
        return IdenticalInstantiatedTypes(a, b, routineA, routineB) ? 1 : 0;
    if (OwnedBy(a, routineA) && OwnedBy(b, routineB)) return IdenticalGenericMethodParamPos(a, b) ? 1 : 0;
    return a->typeSym == b->typeSym && a->form == b->form ? 1 : 0;
}

// Compares parameters alone, without result or calling convention. Self and hidden parameters are
// passed over, so (Self, .x, A) matches (Self, A) when the two A parameters agree.
int HppMatchingParListsLoose(TypeRecord* a, TypeRecord* b) {
    Symbol* pa = a->proc.params;
    Symbol* pb = b->proc.params;
    if ((a->proc.routineFlags & kProcFlagHasSelf) && pa) pa = pa->next;
    if ((b->proc.routineFlags & kProcFlagHasSelf) && pb) pb = pb->next;
    for (pa = NextMatched(pa), pb = NextMatched(pb); pa && pb; pa = NextMatched(pa->next), pb = NextMatched(pb->next)) {
        // The parameters must agree in kind and in both bits of the 0x82 flag mask before their
        // types are compared.
        if (pa->kind != pb->kind || (pa->flags & 0x82) != (pb->flags & 0x82)) return 0;
        if (!HppSameParType(pa->type, pb->type, a, b)) return 0;
    }
    // Both lists must run out together; a parameter left over on one side means no match.
    return !pa && !pb ? 1 : 0;
}

int HppMatchingParLists(TypeRecord* a, TypeRecord* b) {
    if ((a->proc.routineFlags & kProcFlagClassMethod) != (b->proc.routineFlags & kProcFlagClassMethod)) return 0;
    if (!HppSameParType(a->proc.resultType, b->proc.resultType, a, b)) return 0;
    if (a->proc.callConv != b->proc.callConv) return 0;
    return HppMatchingParListsLoose(a, b);
}

// Returns 1 when the routine is new and was added to the list, and 0 when one already held stands
// for it. Callers go from the derived class to its ancestors, so the nearest declaration wins.
int SaveCtor(std::vector<Symbol*>* seen, Symbol* routine) {
    if (!routine->type || routine->type->form != kFormProcedure) InternalError("GH", kGhSaveCtorNotRoutine);
    for (Symbol*& entry : *seen) {
        // Constructors are compared only with constructors, and destructors only with destructors.
        if (entry->kind != routine->kind) continue;
        if (NameCmp(entry->name, routine->name) == 0) {
            // A held routine without the overload flag hides every later one of the same name,
            // whatever its parameters.
            if (!IsOverloaded(entry)) return 0;
            if (!IsOverloaded(routine)) {
                // A routine that is not overloaded takes over the entry of an overloaded namesake
                // without being reported as new. From then on the check above refuses that name
                // for further ancestors.
                entry = routine;
                return 0;
            }
        }
        // This also applies across different names, because C++ constructors have no names of
        // their own: Create and CreateNew, both taking one Integer, would be the same constructor
        // twice.
        if (HppMatchingParLists(entry->type, routine->type)) return 0;
    }
    seen->push_back(routine);
    return 1;
}

// Writes inline constructors and destructors for those the class inherits but does not declare or
// hide. The class's own ones are saved first, so the ancestor walk, although it starts at the
// class itself, writes nothing for them.
void printDerivedCtors(TypeRecord* type) {
    std::vector<Symbol*> seen;
    seen.reserve(8);
    for (Symbol* m = type->st.members; m; m = m->next)
        if (IsCtorKind(m)) SaveCtor(&seen, m);
    TypeRecord* ancestor = type->st.ancestor;
    for (TypeRecord* t = type; t; t = t->st.ancestor) {
        // Reset for each class in the chain, so the first routine written from each one gets its
        // visibility label again.
        int last = kNoVisibility;
        for (Symbol* m = t->st.members; m; m = m->next) {
            if (!IsCtorKind(m) || !SaveCtor(&seen, m)) continue;
            int vis = m->memberFlags & 0x0F;
            // Private constructors of ancestors are written as protected, while destructors keep
            // their own visibility.
            if (m->kind == kSymConstructor && (vis == kVisPrivate || vis == kVisStrictPrivate)) vis = kVisProtected;
            if (vis != last) last = printVisibility(vis);
            bool forward = m->kind == kSymConstructor && ancestor;
            char base[256];
            base[0] = 0;
            // The initializer names the direct ancestor even when the constructor comes from
            // further up, since a C++ constructor can initialize only its direct non-virtual
            // bases.
            if (forward) GetPlainInstanceName(const_cast<char*>(GetTypeNameOrSig(ancestor, base, 0)));
            char storage[256];
            StrBuf prefix;
            StrBufInitTemp(&prefix, &HeapAllocator, storage, sizeof storage);
            StrBufAppend(&prefix, "/* ");
            if (t->typeSym) MakeCppQualName(&prefix, gen.thisUnit, t->typeSym);
            StrBufAppend(&prefix, ".");
            AppendCppName(&prefix, m->name);
            StrBufAppend(&prefix, " */ inline ");
            if (forward) ++gen.skipPureSpecifier;
            PrintDecl(prefix.data, m->type, INX_PENDING, m);
            if (forward) {
                // The counter is raised just for the one declaration and must be lowered again
                // before anything else is written.
                --gen.skipPureSpecifier;
                Format(" : %s(", base);
                printParmNames(FirstFormalArg(m->type));
                Format(")");
            }
            Format(" { }");
            NL();
            StrBufFree(&prefix);
        }
    }
}

// Yields one symbol for all overloads of a name, which lets the caller use it as a key. The table
// has 32 buckets, so a hash of 71 is looked up in bucket 7; the member list is searched when the
// table has no hit, and the method itself is the last resort.
Symbol* FindFirstOverload(TypeRecord* type, Symbol* method) {
    if (type->st.memberTable)
        for (Symbol* s = type->st.memberTable[method->hash & 31]; s; s = s->hashNext)
            if (s->hash == method->hash && NameCmp(s->name, method->name) == 0) return s;
    for (Symbol* s = type->st.members; s; s = s->next)
        if (NameCmp(s->name, method->name) == 0) return s;
    return method;
}

// Writes an inline method that calls the ancestor's method by its qualified name, roughly "inline
// void Foo(int A){ TBase::Foo(A); }". Returns the visibility now in force, which the caller must
// pass to the next call; a private method writes nothing and leaves it unchanged.
int revectorOverload(TypeRecord* ancestor, Symbol* method, int visibility, bool noDefaults) {
    int vis = method->memberFlags & 0x0F;
    if (vis == kVisPrivate) return visibility;
    if (vis != visibility) visibility = printVisibility(vis);
    TypeRecord* type = method->type;
    char storage[512];
    StrBuf sb;
    StrBufInitTemp(&sb, &HeapAllocator, storage, sizeof storage);
    if ((method->flags & 0xC0) == 0x80) StrBufAppend(&sb, "DYNAMIC ");
    StrBufAppend(&sb, "inline ");
    if (IsVoidResult(type->proc.resultType))
        StrBufAppend(&sb, "void");
    else
        AppendTypeNameOrSig(&sb, type->proc.resultType, 0);
    StrBufAppend(&sb, " ");
    AppendProcCallConv(&sb, method, type);
    AppendCppName(&sb, method->name);
    AppendAlignedAttr(&sb, method);
    AppendDeprecatedAttr(&sb, method, false);
    AppendParms(&sb, method, type, noDefaults ? kNameFlagNoDefaults : 0);
    StrBufAppend(&sb, "{ ");
    if (!IsVoidResult(type->proc.resultType)) StrBufAppend(&sb, "return ");
    AppendCppAggregateType(&sb, ancestor);
    StrBufAppend(&sb, "::");
    AppendCppName(&sb, method->name);
    StrBufAppend(&sb, "(");
    // The buffer is written before printParmNames because that call sends the argument names
    // straight to the output.
    Format("%s", sb.data);
    StrBufFree(&sb);
    printParmNames(FirstFormalArg(type));
    Format("); }");
    NL();
    return visibility;
}

// In C++ a method declared in a class hides all inherited ones of that name, so inherited
// overloads that the class does not redeclare are written again as forwarders. Ancestors are
// visited nearest first.
void printHoistedOverloads(TypeRecord* type, Symbol* first) {
    std::set<Symbol*> handled;
    bool headed = false;
    int visibility = kNoVisibility;
    for (Symbol* m = first; m; m = m->next) {
        if (m->kind != kSymMethod || !IsOverloaded(m)) continue;
        Symbol* firstEntry = FindFirstOverload(type, m);
        // Each overloaded name is handled once, at the first of its overloads met.
        if (!handled.insert(firstEntry).second) continue;
        std::vector<TypeRecord*> written;
        for (TypeRecord* a = type->st.ancestor; a; a = a->st.ancestor) {
            for (Symbol* am = a->st.members; am; am = am->next) {
                if (am->kind != kSymMethod || !IsOverloaded(am) || NameCmp(am->name, m->name) != 0) continue;
                // Methods with type parameters of their own get no forwarder.
                if (am->type->gen.typeParams) continue;
                bool matched = FindMatchingMethod(firstEntry, am->type) != nullptr;
                for (Symbol* own = type->st.members; own && !matched; own = own->next)
                    if (own->kind == kSymMethod && own->type && NameCmp(own->name, m->name) == 0 &&
                        IdenticalParLists(own->type, am->type))
                        matched = true;
                if (matched) continue;
                if (!headed) {
                    NLNoIndent();
                    Format("\t/* Hoisted overloads: */");
                    NL();
                    headed = true;
                }
                bool repeated = false;
                for (TypeRecord* w : written)
                    if (IdenticalParLists(w, am->type)) repeated = true;
                if (repeated) continue;
                // A private method writes no forwarder, so it is not recorded and does not block
                // the same signature in a farther ancestor.
                if ((am->memberFlags & 0x0F) != kVisPrivate) written.push_back(am->type);
                // When neither method has a required parameter, the forwarder drops its default
                // values; otherwise a call without arguments would fit both.
                bool noDefaults = am->type->proc.requiredCount == 0 && m->type->proc.requiredCount == 0;
                visibility = revectorOverload(a, am, visibility, noDefaults);
            }
        }
    }
}

}  // namespace hpp
