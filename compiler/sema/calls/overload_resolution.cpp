/*
 * Picks the routine an overloaded call means and reports when none or several fit.
 * ResolveOverloadEx2 drives it: ResolveOverloadCore walks the set, filters each routine by
 * argument count, ranks, visibility and result type, and hands the survivors to MergeCandidate,
 * which keeps a linked list of those still unbeaten. An empty list is a failure, one entry a win,
 * more an ambiguity; a winner found under a replacement list is then turned into its generic stub
 * or its instance's method. InitOverload has to run before property accessors can resolve through
 * the service slot it fills.
 */
#include "overload_resolution.h"

#include <cstdint>
#include <vector>

#include "argument_ranks.h"
#include "call_hooks.h"
#include "class_operators.h"
#include "conversion_operators.h"
#include "diagnostics.h"
#include "display_names.h"
#include "generic_identity.h"
#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "instantiation_entry_points.h"
#include "member_correspondence.h"
#include "members.h"
#include "memory.h"
#include "name_hash.h"
#include "operator_names.h"
#include "operator_overloads.h"
#include "overload_iterator.h"
#include "overload_ranking.h"
#include "overload_sets.h"
#include "routine_flags.h"
#include "routine_values.h"
#include "standard_names.h"
#include "string_buffers.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "type_replace_application.h"
#include "unit_symbols.h"

// Zero means no search is running. ResetOverload puts it back to zero, so a count left standing
// cannot carry over into later work.
std::int32_t recursionControl = 0;

namespace {

// In these four the index plus 1918 gives the reported number, for example 332 + 1918 = 2250 and
// 576 + 1918 = 2494.
constexpr std::int32_t kMsgNoOverloadFits = ErrId(332);   // E2250
constexpr std::int32_t kMsgAmbiguousCall = ErrId(333);    // E2251
constexpr std::int32_t kMsgProtectedMember = ErrId(471);  // E2389
constexpr std::int32_t kMsgRelatedMethod = ErrId(576);    // E2494

bool OrsIsRoutineType(const TypeRecord* t) { return t && t->form == kFormProcedure; }
// Relies on the method kinds being numbered without a gap from kSymMethod to kSymDestructor; a
// kind inserted between them would count as a method here.
bool OrsIsMethodKind(std::uint8_t kind) { return kind >= kSymMethod && kind <= kSymDestructor; }
// A routine without a result has either no type record or the void type, so both must be tested.
bool OrsIsVoid(TypeRecord* t) { return !t || t == VoidType(); }

// The number of the routine's own type parameters (0 for a set or a plain routine).
std::int32_t OrsOwnTypeParamCount(const Symbol* r) {
    if (r->kind == kSymOverloadSet || !OrsIsRoutineType(r->type)) return 0;
    std::int32_t n = 0;
    for (const Symbol* p = r->type->gen.typeParams; p; p = p->next) ++n;
    return n;
}

// With requiredCount 1 and paramCount 3, counts 1 to 3 pass, 0 fails, and 4 passes only for a
// varargs routine.
bool OrsAdmitsCount(const TypeRecord* t, std::int32_t count) {
    if (count < t->proc.requiredCount) return false;
    return count <= t->proc.paramCount || (t->proc.routineFlags & kProcFlagVarargs);
}

// The candidate's result type, accepted against the expected one, and its rank (false: refused).
bool OrsResultFits(Symbol* r, TypeReplaceRec* replaceList, TypeRecord* expected, std::uint32_t flags,
                   std::uint32_t* rank) {
    *rank = 0;
    TypeRecord* result = r->type->proc.resultType;
    if (result && replaceList) {
        // ApplyReplace takes the address of the list pointer, so it gets a local copy and the
        // caller's pointer stays as it was for the merge that follows.
        TypeReplaceRec* list = replaceList;
        result = ApplyReplace(&list, result);
    }
    // With no expected type any result is accepted at rank 0, so the result then plays no part in
    // the ranking.
    if (!expected || (OrsIsVoid(expected) && OrsIsVoid(result))) return true;
    if (OrsIsVoid(result)) return false;
    // An identical result leaves the rank at 0; there are no degrees of fit under this flag.
    if (flags & kResolveSameResult) return IsIdenticalResultType(result, expected);
    *rank = GetTypeCompatibleRank(expected, result, nullptr, 0);
    return *rank < kRankIncompatible;
}

bool OrsNamedExplicit(const Symbol* r) { return NameCmp(r->name, stdNameList[kStdNameOpExplicit]) == 0; }

// Which of two equally ranked candidates is kept: 1 the kept one, 2 the new one, 0 or 3 both.
int OrsDecide(Symbol* kept, Symbol* added, std::int32_t count, Node* arguments, TypeRecord* expected,
              const std::uint8_t* argFlags) {
    // The tie-breakers run in a fixed order: the more specific routine, then the lower
    // GenericProcKind, then the explicit conversion operator. If both are named as explicit
    // operators the kept one stays, so the order of discovery decides.
    int d = MoreSpecific2(kept, added, count, arguments, expected, argFlags);
    if (d != kPreferNone) return d;
    int kindKept = GenericProcKind(kept);
    int kindAdded = GenericProcKind(added);
    if (kindKept != kindAdded) return kindKept < kindAdded ? kPreferFirst : kPreferSecond;
    if (OrsNamedExplicit(kept)) return kPreferFirst;
    if (OrsNamedExplicit(added)) return kPreferSecond;
    return kPreferNone;
}

void OrsRelatedLines(MsgHandle h, OverloadCandidate* list) {
    // Placing a line at a declaration changes the global message position. It is saved once and
    // put back after each candidate, so later messages use the caller's position and msgLoc cannot
    // be left pointing at the local where.
    const SourceLoc* savedLoc = msgLoc;
    const char* savedFile = msgFileName;
    std::int32_t savedLine = msgLineNum;
    for (OverloadCandidate* c = list; c; c = c->next) {
        char storage[256];
        StrBuf sb;
        StrBufInitTemp(&sb, &ExprAllocator, storage, sizeof storage);
        AppendFullMethodSig(&sb, c->routine);
        Symbol* at = c->routine;
        // A routine found under a replacement list is located through its generic member when
        // there is one, since that is where the source declaration stands.
        if (c->replaceList)
            if (Symbol* generic = FindGenericMember(at)) at = generic;
        SourceLoc where{};
        SetMessageLocOfDeclSym(at, nullptr, &where);
        SubMessage(h, kMsgRelatedMethod, sb.data);
        StrBufFree(&sb);
        msgLoc = savedLoc;
        msgFileName = savedFile;
        msgLineNum = savedLine;
    }
}

// The property accessors' question: the reader or setter of an overloaded accessor.
Symbol* ResolveForProperty(Symbol* member, Node* arguments, int mode, TypeRecord* valueType) {
    // Argument cells are chained through op2, so the count comes from walking that chain; a null
    // list gives 0.
    std::int32_t count = 0;
    for (Node* a = arguments; a; a = a->op2) ++count;
    // Being quiet, this gives null both when nothing fits and when several fit, and the accessor
    // code does its own reporting.
    return ResolveOverloadEx2(member, count, arguments, nullptr, valueType,
                              static_cast<std::uint32_t>(mode) | kResolveQuiet | kResolveSameResult, nullptr, nullptr);
}

}  // namespace

bool IsIdenticalResultType(TypeRecord* a, TypeRecord* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    // The gen fields are read only for forms that possibleGenericType marks; the instantiated form
    // is accepted before that test.
    auto generic = [](const TypeRecord* t) {
        return t->form == kFormInstantiated ||
               (possibleGenericType[t->form] && (t->gen.typeParams || t->gen.typeArgs || t->gen.genericType));
    };
    if (generic(a) || generic(b)) return IdenticalInstantiatedTypes(a, b, nullptr, nullptr) != 0;
    // Two distinct records still count as the same type when their symbols lead to one type
    // record. A record without a symbol matches only itself.
    return a->typeSym && b->typeSym && a->typeSym->type == b->typeSym->type;
}

Symbol* ResolveOverloadCore(OverloadCandidate** list, Symbol* set, std::int32_t count, Node* arguments,
                            TypeRecord* contextType, TypeRecord* resultType, const std::uint8_t* argFlags,
                            Symbol** inaccessible, std::uint32_t flags) {
    OverloadIterator it;
    // This is 0 for a real overload set, which switches off the type-parameter test below. If set
    // is a single generic routine with 2 type parameters, candidates with 1 are skipped, while
    // those with 2 or with none stay.
    std::int32_t typeParams = OrsOwnTypeParamCount(set);
    for (Symbol* r = OverloadIteratorStart(&it, set); r; r = OverloadIteratorNext(&it)) {
        TypeRecord* t = r->type;
        if (!OrsIsRoutineType(t) || !OrsAdmitsCount(t, count)) continue;
        // Without routine instantiation a generic routine that explicit type arguments chose stands
        // for its instance; its chain then offers no generic candidate of another count.
        if (!callHooks.instantiateGenericProc && typeParams && OrsOwnTypeParamCount(r) &&
            OrsOwnTypeParamCount(r) != typeParams)
            continue;
        if ((flags & kResolveClassOperators) && (r->kind != kSymMethod || (t->proc.routineFlags & kProcFlagHasSelf)))
            continue;
        TypeReplaceRec* replaceList = OverloadIteratorGetTRL(&it);
        std::uint32_t rank =
            ApplicableProc(t, replaceList, arguments, !(flags & kResolveNoConversions), nullptr, argFlags);
        if (rank >= kRankIncompatible) continue;
        // Visibility is tested after the arguments, so only a method that took them is remembered
        // as inaccessible. A later one overwrites an earlier one, and the caller looks at it only
        // if the list stays empty.
        if (!VisibleProc(r, !(flags & kResolveNotThroughSelf), contextType)) {
            if (inaccessible && OrsIsMethodKind(r->kind)) *inaccessible = r;
            continue;
        }
        std::uint32_t resultRank = 0;
        if (!OrsResultFits(r, replaceList, resultType, flags, &resultRank)) continue;
        MergeCandidate(list, r, replaceList, rank, resultRank, count, arguments, resultType, argFlags);
    }
    return set;
}

// A lower rank wins, and the result rank counts only when the argument ranks are equal: a new
// candidate with ranks 1 and 3 replaces a kept one with 2 and 0. It follows that all kept entries
// share the same pair of ranks, and that only ties reach OrsDecide.
void MergeCandidate(OverloadCandidate** list, Symbol* routine, TypeReplaceRec* replaceList, std::uint32_t argRank,
                    std::uint32_t resultRank, std::int32_t count, Node* arguments, TypeRecord* resultType,
                    const std::uint8_t* argFlags) {
    OverloadCandidate* spare = nullptr;
    OverloadCandidate** link = list;
    while (OverloadCandidate* k = *link) {
        int d;
        if (k->argRank != argRank)
            d = k->argRank < argRank ? kPreferFirst : kPreferSecond;
        else if (k->resultRank != resultRank)
            d = k->resultRank < resultRank ? kPreferFirst : kPreferSecond;
        else
            d = OrsDecide(k->routine, routine, count, arguments, resultType, argFlags);
        if (d == kPreferFirst) return;
        if (d == kPreferSecond) {
            *link = k->next;
            // The unlinked cell is reused for the new candidate. Since link already points at the
            // successor, it must not be advanced here.
            spare = k;
            continue;
        }
        // Neither beats the other, so both stay. At the end link is the tail, so equal candidates
        // keep the order in which they were found.
        link = &k->next;
    }
    OverloadCandidate* n =
        spare ? spare
              : static_cast<OverloadCandidate*>(ExprAlloc(static_cast<std::int32_t>(sizeof(OverloadCandidate))));
    n->next = nullptr;
    n->routine = routine;
    n->replaceList = replaceList;
    n->argRank = argRank;
    n->resultRank = resultRank;
    *link = n;
}

bool IsSingleResolvedOverloadProc(const OverloadCandidate* list) { return list && !list->next; }

// Builds the type arguments from the replacement list, makes the instance, and finds the member
// there by its position in the generic type's member list. Whenever a step gives nothing usable,
// the method passed in comes back, so the result is not null for a non-null method.
Symbol* GetInstantiatedMethod(Symbol* method, TypeReplaceRec* replaceList) {
    TypeRecord* generic = method->type ? method->type->outerType : nullptr;
    if (!generic) return method;
    TypeList* args = MakeTypeArgsFromGenericTypeAndTRL(generic, replaceList);
    TypeRecord* instance = InstantiateGenericType(MakeGenericInstType(generic, args, kGenInstMade));
    if (!instance || !(typeDesc[instance->form] & kTdStructured)) return method;
    Symbol* member = FindCorrespondingMemberSymLevel(method, generic->st.members, instance->st.members);
    return member ? member : method;
}

// Unlike ResolveOverloadEx2 this neither reports nor imports, and a routine found without a
// replacement list is returned as it is, even under kResolveInGeneric.
Symbol* GetResolvedOverloadProc(OverloadCandidate* list, std::uint32_t flags) {
    if (!IsSingleResolvedOverloadProc(list)) return nullptr;
    if (!list->replaceList) return list->routine;
    if (flags & kResolveInGeneric) return MakeGenericMethodStub(list->routine, list->replaceList);
    return GetInstantiatedMethod(list->routine, list->replaceList);
}

void AmbiguousOverloadError(OverloadCandidate* list, const char* name) {
    OrsRelatedLines(Error(kMsgAmbiguousCall, name), list);
}

void AmbiguousOverloadedOperatorError(OverloadCandidate* list, int stdNameIndex) {
    const char* internal = stdNameList[stdNameIndex];
    // An operator without a declaration name is reported under its internal name.
    const char* declared = GetOperatorDeclName(stdHashList[stdNameIndex], internal);
    char storage[256];
    StrBuf sb;
    StrBufInitTemp(&sb, &ExprAllocator, storage, sizeof storage);
    StrBufAppend(&sb, "operator ");
    StrBufAppend(&sb, declared ? declared : internal);
    AmbiguousOverloadError(list, sb.data);
    StrBufFree(&sb);
}

// The failed flag is only ever set to 1, never cleared, so a caller that passes one must start it
// at 0.
Symbol* ResolveOverloadEx2(Symbol* set, std::int32_t count, Node* arguments, TypeRecord* contextType,
                           TypeRecord* resultType, std::uint32_t flags, const std::uint8_t* argFlags, int* failed) {
    OverloadCandidate* list = nullptr;
    Symbol* inaccessible = nullptr;
    ResolveOverloadCore(&list, set, count, arguments, contextType, resultType, argFlags, &inaccessible, flags);
    if (!list) {
        if (failed) *failed = 1;
        if (flags & kResolveQuiet) return nullptr;
        if (inaccessible)
            Error(kMsgProtectedMember, inaccessible->name);
        else
            Error(kMsgNoOverloadFits, set->name);
        return set;
    }
    // After a report, resolution carries on with the first entry, the earliest found of the
    // equals, and the steps below apply to it as to a real winner.
    if (list->next) {
        if (failed) *failed = 1;
        if (flags & kResolveQuiet) return nullptr;
        AmbiguousOverloadError(list, set->name);
    }
    Symbol* w = list->routine;
    Symbol* result = w;
    // Methods are left out of the import; only plain routines from another unit are imported. This
    // comes before the generic handling, so stubs are built over the imported symbol.
    if (!(flags & kResolveNoImport) && !OrsIsMethodKind(w->kind) && w->kind <= kSymStdProc &&
        GetUnitOf(w) != symtabState.curUnit)
        result = ImportMethodOrProc(w);
    if (list->replaceList) {
        if (flags & kResolveInGeneric) return MakeGenericMethodStub(result, list->replaceList);
        return GetInstantiatedMethod(result, list->replaceList);
    }
    // Inside a generic declaration a generic routine stands as its stub.
    if ((flags & kResolveInGeneric) && result->type->gen.typeParams) return MakeGenericMethodStub(result, nullptr);
    return result;
}

Symbol* OverloadObjFldLookup(TypeRecord* type, int stdNameIndex, std::uint16_t lookupFlags) {
    TypeReplaceRec* replaceList = nullptr;
    Symbol* member = ObjFldLookupExG(type, stdHashList[stdNameIndex], stdNameList[stdNameIndex], symtabState.curUnit,
                                     &replaceList, lookupFlags);
    if (!member || ReplaceListEmpty(replaceList)) return member;
    // Found through a generic instance: every overload is kept with the list it was found under.
    std::vector<std::pair<Symbol*, TypeReplaceRec*>> chain;
    // NextOverloadG moves list along with the routine, so each pair is stored before the step;
    // storing it afterwards would join a routine to the next one's list.
    TypeReplaceRec* list = replaceList;
    for (Symbol* r = member; r; r = NextOverloadG(&list, r)) chain.emplace_back(r, list);
    Symbol* set = nullptr;
    // Runs from the last routine to the first, each new symbol taking the set built so far, so the
    // one returned belongs to the first member found.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        set = MakeOverloadSym(set, it->first, kOverloadOrdinary, it->second);
    return set;
}

void InitOverload() {
    ResetOverload();
    // The slot gets the narrower ResolveForProperty, not ResolveOverloadEx2 itself, so accessors
    // always ask quietly and for an identical result type.
    overloadServices.resolveOverloadEx2 = ResolveForProperty;
    InstallConversionOperators();
    InstallOperatorOverloads();
}

void ResetOverload() { recursionControl = 0; }
