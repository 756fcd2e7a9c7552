// Ranking overload candidates against the arguments, and comparing two equally ranked ones.

#include "overload_ranking.h"

#include "argument_ranks.h"
#include "assignment_compatibility.h"
#include "diagnostics.h"
#include "display_names.h"
#include "inherited_calls.h"
#include "list_literals.h"
#include "managed_types.h"
#include "memory.h"
#include "overload_sets.h"
#include "routine_flags.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_conversions.h"
#include "type_queries.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

// Info-byte bit: a routine-typed argument stands for its result.
constexpr std::uint8_t kInfoCallArgument = 0x08;

bool OrIsRoutineType(const TypeRecord* t) { return t && t->form == kFormProcedure; }

Node* OrValue(Node* a) { return a->kind == kNodeArg ? a->op1 : a; }

TypeRecord* OrParamType(Symbol* p, TypeReplaceRec* replaceList) {
    // ApplyReplace receives the address of the list pointer, so it is given a local copy.
    TypeReplaceRec* list = replaceList;
    return list ? ApplyReplace(&list, p->type) : p->type;
}

// The argument's type: none for a namespace, the accessors' type for a property without one.
TypeRecord* OrArgType(Node* e) {
    if (IsSymbolLeaf(e)) {
        Symbol* s = NodeSym(e);
        if (s->kind == kSymNamespace) return nullptr;
        if (s->kind == kSymProperty && !s->type) return ConsolidateProperty(ContainingTypeOf(s), s, nullptr);
    }
    return NodeTypeOf(e);
}

// A routine-typed argument where the parameter wants no routine stands for its result.
TypeRecord* OrCalledType(TypeRecord* p, TypeRecord* a) {
    // A missing parameter type counts as wanting no routine, so the argument becomes its result
    // type there too.
    if (a && IsRoutineOrMethodRefType(a) && !(p && IsRoutineOrMethodRefType(p))) return OvldGetProcResultType(a);
    return a;
}

bool OrIsUntyped(const TypeRecord* t) { return !t || t->form == kFormUntyped; }

// A reference parameter that the callee may assign: var or out.
bool OrIsVarOrOut(const Symbol* p) { return p->kind == kSymVarParam && (p->flags & kParamNotConst); }

// A var or out argument is never converted, so the answer is either exact or incompatible, with
// nothing between.
std::uint32_t OrVarRank(TypeRecord* pt, TypeRecord* at, Node* e) {
    if (e->kind != kNodeCall && !(NodeValueFlags(e) & kValAssignable)) return kRankIncompatible;
    if (IdenticalTypes(pt, at) || CompatibleArrayParam(at, pt)) return kRankExact;
    // A single variable may stand for an open array of its own type: an Integer variable fits a
    // var open array of Integer.
    if (IsOpenArrayType(pt) && pt->arr.elementType && pt->arr.elementType->form == at->form &&
        IdenticalTypes(pt->arr.elementType, at))
        return kRankExact;
    if (pt->form == kFormTypeParam) {
        GenericCompat v{};
        IsAssCompatToGenericParam(&v, pt, at, e, 0);
        if (v.verdict == 1 || v.verdict == 2) return kRankExact;
    }
    return kRankIncompatible;
}

// The order of tests matters: list literals are ranked by their own rules first, and untyped
// parameters are handled before OrVarRank, which reads the parameter type's form.
std::uint32_t OrArgRank(Symbol* p, TypeRecord* pt, TypeRecord* at, Node* e, std::uint32_t conv,
                        const std::uint8_t* info) {
    if (IsUntypedListLiteral(e)) {
        if (IsArrayOfConstParam(p)) return GetListLiteralArrayOfConstCompatibleRank(e, conv);
        return GetListLiteralCompatibleRank(e, pt, info, conv);
    }
    if (OrIsUntyped(pt)) {
        // An untyped parameter ranks as widening and not as exact, so taking anything does not
        // count as a perfect match.
        if (!OrIsVarOrOut(p)) return kRankWidening;
        return CanPassAsVarParameter(e) && (NodeValueFlags(e) & kValAssignable) ? kRankWidening : kRankIncompatible;
    }
    if (OrIsVarOrOut(p)) return OrVarRank(pt, at, e);
    return GetTypeCompatibleRank(pt, at, e, conv);
}

TypeRecord* OrResultType(Symbol* r) {
    TypeRecord* t = r->type;
    return OrIsRoutineType(t) ? t->proc.resultType : nullptr;
}

// The types compared for one parameter pair: the element types of two open arrays.
void OrComparedTypes(TypeRecord** a, TypeRecord** b) {
    if (IsOpenArrayType(*a) && IsOpenArrayType(*b) && !IdenticalTypes((*a)->arr.elementType, (*b)->arr.elementType)) {
        *a = (*a)->arr.elementType;
        *b = (*b)->arr.elementType;
    }
}

// Gathers the answers of the parameter pairs by OR, so pairs that favour different sides leave a
// mixed value, neither kPreferFirst nor kPreferSecond. all takes every answer, plain those where
// both ranks are within the conversion limit, differ those where the ranks are unequal.
struct OrPreference {
    int all = 0;
    int plain = 0;
    int differ = 0;
    void Add(int answer, std::uint32_t rankA, std::uint32_t rankB) {
        all |= answer;
        if (rankA <= kRankConversionLimit && rankB <= kRankConversionLimit) plain |= answer;
        if (rankA != rankB) differ |= answer;
    }
};

}  // namespace

std::uint32_t ApplicableProc(TypeRecord* routineType, TypeReplaceRec* replaceList, Node* arguments, bool conversions,
                             const OverloadInsight* insight, const std::uint8_t* argFlags) {
    std::uint32_t worst = kRankExact;
    std::uint32_t conv = conversions ? std::uint32_t{kRankAllowConversion} : std::uint32_t{0};
    Node* a = arguments;
    std::int32_t i = 0;
    // Stops at the shorter of the two lists. Too few arguments are not noticed here, so callers
    // must check the parameter count themselves, as the hints do with TamblorTooFewArgs.
    for (Symbol* p = FirstFormalArg(routineType); p && a; p = NextFormalArg(p), a = a->op2, ++i) {
        Node* e = OrValue(a);
        TypeRecord* pt = OrParamType(p, replaceList);
        TypeRecord* at = OrArgType(e);
        if (!at) {
            if (!insight) InternalError("OV", kOvMissingArgType);
            // The argument still being typed is passed over, so it neither rejects the candidate
            // nor lowers its rank.
            if (insight->identTyped) continue;
            return kRankIncompatible;
        }
        const std::uint8_t* info = argFlags ? argFlags + i : nullptr;
        // Without info bytes each routine-typed argument may stand for its result; with them, only
        // one whose bit is set.
        if (!info || (*info & kInfoCallArgument)) at = OrCalledType(pt, at);
        std::uint32_t rank = OrArgRank(p, pt, at, e, conv, info);
        if (rank >= kRankIncompatible) return kRankIncompatible;
        // Higher numbers are worse, and one poor argument sets the rank of the whole candidate:
        // the good ones do not offset it.
        if (rank > worst) worst = rank;
    }
    if (a && !(routineType->proc.routineFlags & kProcFlagVarargs)) return kRankIncompatible;
    return worst;
}

std::uint32_t* MakeCTab(Symbol* routine, std::int32_t count, Node* arguments, TypeRecord* resultType,
                        const std::uint8_t* argFlags) {
    // Three arguments need five entries, as the first two slots are not for arguments.
    auto* table =
        static_cast<std::uint32_t*>(ExprAlloc(static_cast<std::int32_t>(sizeof(std::uint32_t)) * (count + 2)));
    TypeRecord* rt = OrResultType(routine);
    table[0] = resultType && rt ? GetTypeCompatibleRank(rt, resultType, nullptr, kRankAllowConversion) : 0;
    table[1] = kRankExact;
    Node* a = arguments;
    Symbol* p = FirstFormalArg(routine->type);
    for (std::int32_t i = 0; i < count; ++i) {
        // The list must hold at least count cells, even where the routine has fewer parameters.
        if (!a) InternalError("OV", kOvShortArgList);
        if (!p) {
            // The argument has no parameter to be ranked against, as with varargs; the list still
            // advances so that later entries stay aligned.
            table[i + 2] = 0;
            a = a->op2;
            continue;
        }
        Node* e = OrValue(a);
        TypeRecord* at = OrArgType(e);
        // Both bits are examined: 0x08 alone makes the argument stand for its result, while 0x0C
        // leaves its type as it is.
        if (!argFlags || (argFlags[i] & 0x0C) == kInfoCallArgument) at = OrCalledType(p->type, at);
        table[i + 2] = GetTypeCompatibleRank(p->type, at, e, kRankAllowConversion);
        p = NextFormalArg(p);
        a = a->op2;
    }
    return table;
}

// Decides in stages, each reached only if the earlier ones gave no answer: parameters and result,
// then the declaring classes, then helper origin, and last the answers set aside because of their
// ranks.
int MoreSpecificProc(Symbol* a, Symbol* b, std::int32_t count, Node* arguments, TypeRecord* resultType,
                     const std::uint32_t* tableA, const std::uint32_t* tableB) {
    OrPreference pref;
    Symbol* pa = FirstFormalArg(a->type);
    Symbol* pb = FirstFormalArg(b->type);
    Node* arg = arguments;
    for (std::int32_t i = 0; i < count && pa && pb && arg; ++i) {
        TypeRecord* ta = pa->type;
        TypeRecord* tb = pb->type;
        // Pairs of the same type favour neither side and are left out.
        if (!IdenticalTypes(ta, tb)) {
            OrComparedTypes(&ta, &tb);
            pref.Add(MoreSpecificType2(ta, tb, OrArgType(OrValue(arg)), tableA[i + 2], tableB[i + 2]), tableA[i + 2],
                     tableB[i + 2]);
        }
        pa = NextFormalArg(pa);
        pb = NextFormalArg(pb);
        arg = arg->op2;
    }
    TypeRecord* ra = OrResultType(a);
    TypeRecord* rb = OrResultType(b);
    if (resultType && ra && rb && !IdenticalTypes(ra, rb))
        pref.Add(MoreSpecificResultType(resultType, ra, rb, tableA[0], tableB[0]), tableA[0], tableB[0]);
    // Pairs with unequal ranks decide first if they agree. If argument 1 ranks equally and favours
    // the first candidate, while argument 2 ranks differently and favours the second, the second
    // wins. A mixed plain value is also nonzero, so it is returned at once and the later stages
    // are skipped.
    int d = (pref.differ == kPreferFirst || pref.differ == kPreferSecond) ? pref.differ : pref.plain;
    if (d) return d;
    std::uint32_t fa = a->type->proc.routineFlags;
    std::uint32_t fb = b->type->proc.routineFlags;
    if ((fa & kProcFlagHasSelf) && (fb & kProcFlagHasSelf)) {
        // Compared only when both are called on a Self; an answer of both or of neither falls
        // through to the helper tests.
        int c = MoreSpecificClass(a->type->outerType, b->type->outerType);
        if (c != kPreferBoth && c) return c;
    }
    // A method the helper itself declares beats one it does not; one a class helper copied into
    // the class it helps loses.
    bool helperA = (fa & kProcFlagInHelper) != 0;
    bool helperB = (fb & kProcFlagInHelper) != 0;
    if (helperA != helperB) return helperA ? kPreferFirst : kPreferSecond;
    bool copiedA = (fa & kProcFlagFromHelper) != 0;
    bool copiedB = (fb & kProcFlagFromHelper) != 0;
    if (copiedA != copiedB) return copiedA ? kPreferSecond : kPreferFirst;
    // Pairs ranked beyond the conversion limit count only here, where nothing else separated the
    // two.
    return pref.all;
}

// Builds both tables anew in the expression arena on each call; a caller that already holds them
// can go straight to MoreSpecificProc.
int MoreSpecific2(Symbol* a, Symbol* b, std::int32_t count, Node* arguments, TypeRecord* resultType,
                  const std::uint8_t* argFlags) {
    std::uint32_t* tableA = MakeCTab(a, count, arguments, resultType, argFlags);
    std::uint32_t* tableB = MakeCTab(b, count, arguments, resultType, argFlags);
    return MoreSpecificProc(a, b, count, arguments, resultType, tableA, tableB);
}

int MoreSpecific(Symbol* a, Symbol* b, std::int32_t count, Node* arguments, TypeRecord* resultType) {
    // Null info bytes make MakeCTab treat routine-typed arguments as calls wherever the parameter
    // wants no routine.
    return MoreSpecific2(a, b, count, arguments, resultType, nullptr);
}
