// The overload signature index: the index of the chain asked about last, made again for another
// chain.

#include "overload_signature_index.h"

#include <cstdint>
#include <unordered_map>

#include "overload_sets.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"

namespace {

// Below this many overloads a walk of the chain is as quick as making the index.
constexpr int kOverloadIndexFrom = 32;

struct OverloadIndex {
    Symbol* first = nullptr;
    Symbol* second = nullptr;  // first's next overload when the index was last in step
    // Per key the overloads in the order they were added: the chain holds them newest first.
    std::unordered_map<std::uint64_t, std::vector<Symbol*>> byKey;
    std::vector<Symbol*> candidates;
};
OverloadIndex overloadIndex;

bool OverloadIsRoutine(const Symbol* s) { return s && s->type && s->type->form == kFormProcedure; }

Symbol* NextInChain(const Symbol* s) { return OverloadIsRoutine(s) ? s->type->proc.nextOverload : nullptr; }

std::uint64_t MixOverloadKey(std::uint64_t key, std::uint64_t part) {
    return (key ^ part) * 1099511628211ull + (part >> 29);
}

// What SameType compares: the type's symbol when it has one, else the record itself.
std::uint64_t OverloadTypeKey(const TypeRecord* t) {
    if (!t) return 0;
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(t->typeSym ? static_cast<const void*>(t->typeSym)
                                                                                  : static_cast<const void*>(t)));
}

// A key that lists IdenticalParLists finds identical share; false when the list's formal
// arguments end before its parameter count (then the comparison stops early too).
bool OverloadKey(TypeRecord* routineType, std::uint64_t* key) {
    std::uint64_t k = 14695981039346656037ull;
    k = MixOverloadKey(k, routineType->proc.paramCount);
    k = MixOverloadKey(k, (routineType->proc.routineFlags & kProcFlagInHelper) ? 1 : 0);
    std::uint64_t typeParams = 0;
    for (Symbol* p = routineType->gen.typeParams; p; p = p->next) ++typeParams;
    k = MixOverloadKey(k, typeParams);
    Symbol* a = FirstFormalArg(routineType);
    for (int i = 0; i < routineType->proc.paramCount; ++i, a = NextFormalArg(a)) {
        if (!a) return false;
        const TypeRecord* t = a->type;
        if (!t || t->form == kFormUntyped)
            k = MixOverloadKey(k, 1);  // untyped: var parameters of no type are all alike
        else if (t->size < 0 && t->form == kFormArray)
            k = MixOverloadKey(k, OverloadTypeKey(t->arr.elementType) ^ 2);  // open arrays by their elements
        else
            k = MixOverloadKey(k, OverloadTypeKey(t));
    }
    *key = k;
    return true;
}

// Enters the overloads from newest up to (not including) stop, the newest entered last.
bool EnterOverloads(Symbol* newest, Symbol* stop) {
    std::vector<Symbol*> added;
    for (Symbol* s = newest; s != stop; s = NextInChain(s)) {
        if (!s || !OverloadIsRoutine(s)) return false;
        added.push_back(s);
    }
    for (auto it = added.rbegin(); it != added.rend(); ++it) {
        std::uint64_t key = 0;
        if (!OverloadKey((*it)->type, &key)) return false;
        overloadIndex.byKey[key].push_back(*it);
    }
    return true;
}

bool MakeOverloadIndex(Symbol* first) {
    ForgetOverloadIndexes();
    int length = 0;
    for (Symbol* s = NextInChain(first); s && length < kOverloadIndexFrom; s = NextInChain(s)) ++length;
    if (length < kOverloadIndexFrom || !EnterOverloads(NextInChain(first), nullptr)) {
        ForgetOverloadIndexes();
        return false;
    }
    overloadIndex.first = first;
    overloadIndex.second = NextInChain(first);
    return true;
}

}  // namespace

const std::vector<Symbol*>* OverloadCandidates(Symbol* first, TypeRecord* routineType) {
    // Methods and properties change their chains in other ways: they are walked.
    if (!first || first->kind < kSymProc || first->kind > kSymStdProc || !OverloadIsRoutine(first)) return nullptr;
    std::uint64_t key = 0;
    if (!OverloadKey(routineType, &key)) return nullptr;
    if (overloadIndex.first != first) {
        if (!MakeOverloadIndex(first)) return nullptr;
    } else if (NextInChain(first) != overloadIndex.second) {
        // Overloads added since, between first and the one that followed it then.
        if (!EnterOverloads(NextInChain(first), overloadIndex.second) && !MakeOverloadIndex(first)) return nullptr;
        overloadIndex.second = NextInChain(first);
    }
    overloadIndex.candidates.clear();
    auto found = overloadIndex.byKey.find(key);
    if (found != overloadIndex.byKey.end())
        overloadIndex.candidates.assign(found->second.rbegin(), found->second.rend());
    return &overloadIndex.candidates;
}

void ForgetOverloadIndexes() {
    overloadIndex.first = nullptr;
    overloadIndex.second = nullptr;
    overloadIndex.byKey.clear();
}
