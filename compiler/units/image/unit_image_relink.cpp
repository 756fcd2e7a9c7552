// The interface hash and the method hashes of a unit read from an image.

#include "unit_image_relink.h"

#include <bitset>
#include <cstring>
#include <string>
#include <unordered_map>

#include "attributes.h"
#include "diagnostics.h"
#include "name_hash.h"
#include "overload_sets.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_image_stream.h"
#include "unit_image_tags.h"

namespace {

bool RelinkIsMethodKind(std::uint8_t kind) {
    return kind == kSymMethod || kind == kSymConstructor || kind == kSymDestructor;
}

bool RelinkIsProcType(const TypeRecord* type) { return type && type->form == kFormProcedure; }

bool RelinkSameName(const Symbol* a, const Symbol* b) { return a->hash == b->hash && NameCmp(a->name, b->name) == 0; }

// Public (bit 0 of the visibility) beats the rest; a protected redeclaration beats an old member
// that is neither public nor of its own visibility.
bool RelinkTakesPlace(const Symbol* added, const Symbol* old) {
    std::uint8_t visAdded = added->memberFlags & 0x0F;
    std::uint8_t visOld = old->memberFlags & 0x0F;
    if ((added->memberFlags & 1) && !(old->memberFlags & 1)) return true;
    return (visAdded == kVisProtected || visAdded == kVisStrictProtected) && visOld != visAdded &&
           !(old->memberFlags & 1);
}

bool RelinkOnChain(const Symbol* head, const Symbol* sym) {
    int guard = 0;
    for (const Symbol* o = head; o && guard < 1 << 20; ++guard) {
        if (o == sym) return true;
        o = RelinkIsProcType(o->type) ? o->type->proc.nextOverload : nullptr;
    }
    return false;
}

bool RelinkStructured(const TypeRecord* type) {
    switch (type->form) {
        case kFormClass:
        case kFormInterface:
        case kFormHelper:
        case kFormRecord:
        case kFormObject: return true;
        default: return false;
    }
}

void RelinkType(UnitRecord* unit, Symbol* sym, std::uint32_t formatFlags) {
    TypeRecord* type = sym->type;
    auto* typed = static_cast<SymRefAttr*>(GetAttr(sym, kAttrTypedType));
    TypeRecord* base = typed && typed->sym && typed->sym->level >= 0 ? typed->sym->type : nullptr;
    if (base && base->form == type->form) {
        // A typed type is a copy of its base type's record under its own name.
        std::uint32_t header = type->rttiFlag;
        std::memcpy(static_cast<void*>(type), base, static_cast<std::size_t>(typeSizeOfForm[base->form]));
        type->rttiFlag = header;
        type->typeSym = sym;
        return;
    }
    if (!type->st.memberTable) type->st.memberTable = NewFieldScope(32);
    bool firstDefault = true;
    for (Symbol* m = type->st.members; m; m = m->next) {
        if (RelinkIsMethodKind(m->kind)) {
            AddMethod(type, m);
        } else if (m->kind == kSymProperty && (m->flags & 0x20) && RelinkIsProcType(m->type) && m->type->size == 0) {
            CountParameters(m->type);
            if (firstDefault) {
                type->st.defaultProp = m;
                firstDefault = false;
            } else {
                AddIndexerOverload(type, m);
            }
        }
    }
    if (type->form == kFormInterface) return;
    for (int b = 0; b < 32; ++b) {
        for (Symbol* m = type->st.memberTable[b]; m; m = m->hashNext) {
            if (!RelinkIsMethodKind(m->kind) || !m->value) continue;
            EnterSym(unit, reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value)), formatFlags);
        }
    }
}

// The first routine of each name in the interface hash's buckets while a read unit's symbols are
// entered, so that entering is not a walk of the whole bucket per routine: a large unit puts
// thousands of symbols in a bucket. Names outside ASCII, which compare through their lower case,
// and buckets holding such a routine are walked as before.
class RelinkRoutineIndex {
public:
    // Routines already in the hash are known from the start; the first of each name counts.
    void Start(UnitRecord* unit) {
        unit_ = unit;
        first_.clear();
        walkedBuckets_.reset();
        for (Symbol* head : unit->symTab) {
            for (Symbol* s = head; s; s = s->hashNext) {
                if (s->kind != kSymProc && s->kind != kSymStdProc) continue;
                if (!AsciiNameKey(s->name, &key_)) {
                    walkedBuckets_[s->hash] = true;
                    continue;
                }
                key_.push_back(static_cast<char>(s->hash));
                first_.emplace(key_, s);
            }
        }
    }
    void Stop() {
        unit_ = nullptr;
        first_.clear();
    }

    // The first routine in the symbol's bucket that has its name (the symbol itself included).
    Symbol* FirstSameName(UnitRecord* unit, const Symbol* sym) {
        if (unit == unit_ && !walkedBuckets_[sym->hash] && AsciiNameKey(sym->name, &key_)) {
            key_.push_back(static_cast<char>(sym->hash));
            auto it = first_.find(key_);
            return it == first_.end() ? nullptr : it->second;
        }
        for (Symbol* old = unit->symTab[sym->hash]; old; old = old->hashNext)
            if (old == sym || ((old->kind == kSymProc || old->kind == kSymStdProc) && RelinkSameName(old, sym)))
                return old;
        return nullptr;
    }

    // The routine has just become the first of its name in its bucket.
    void Note(UnitRecord* unit, Symbol* sym) {
        if (unit != unit_) return;
        if (!AsciiNameKey(sym->name, &key_)) {
            walkedBuckets_[sym->hash] = true;
            return;
        }
        key_.push_back(static_cast<char>(sym->hash));
        first_[key_] = sym;
    }

private:
    UnitRecord* unit_ = nullptr;
    std::unordered_map<std::string, Symbol*> first_;
    std::bitset<256> walkedBuckets_;
    std::string key_;
};
RelinkRoutineIndex relinkRoutines;

}  // namespace

void AddMethod(TypeRecord* type, Symbol* method) {
    if (!type->st.memberTable) type->st.memberTable = NewFieldScope(32);
    Symbol** link = &type->st.memberTable[method->hash & 31];
    for (; *link; link = &(*link)->hashNext) {
        Symbol* old = *link;
        if (!RelinkIsMethodKind(old->kind) || !RelinkSameName(old, method)) continue;
        if (RelinkTakesPlace(method, old)) {
            method->hashNext = old->hashNext;
            old->hashNext = nullptr;
            *link = method;
            if (RelinkIsProcType(method->type)) method->type->proc.nextOverload = old;
        } else if (RelinkIsProcType(method->type) && RelinkIsProcType(old->type)) {
            method->type->proc.nextOverload = old->type->proc.nextOverload;
            old->type->proc.nextOverload = method;
            method->type->proc.routineFlags |= old->type->proc.routineFlags & kProcFlagAncestorOverloads;
        }
        return;
    }
    method->hashNext = nullptr;
    *link = method;
}

void EnterSym(UnitRecord* unit, Symbol* sym, std::uint32_t formatFlags) {
    Symbol** bucket = &unit->symTab[sym->hash];
    bool routine = (sym->kind == kSymProc || sym->kind == kSymStdProc) && RelinkIsProcType(sym->type);
    if (routine && static_cast<unsigned char>(sym->name[0]) >= 'A') {
        if (Symbol* old = relinkRoutines.FirstSameName(unit, sym)) {
            if (old == sym) return;
            if (!RelinkIsProcType(old->type)) InternalError("URW", kUrwOverloadNotRoutine);
            if (old->type->proc.routineFlags & (kProcFlagClassMethod | kProcFlagMethod)) return;
            if (formatFlags & kImageOverloadLinks) {
                // The chains are stored: the later routine heads the chain it belongs to.
                if (RelinkOnChain(old, sym)) return;
                Symbol** link = bucket;
                while (*link != old) link = &(*link)->hashNext;
                sym->hashNext = old->hashNext;
                old->hashNext = nullptr;
                *link = sym;
                relinkRoutines.Note(unit, sym);
            } else {
                Symbol* last = old;
                int guard = 0;  // a damaged image may have made the chain a loop
                while (RelinkIsProcType(last->type) && last->type->proc.nextOverload && ++guard < 1 << 20)
                    last = last->type->proc.nextOverload;
                if (RelinkOnChain(old, sym)) return;
                if (RelinkIsProcType(last->type) && last != sym) last->type->proc.nextOverload = sym;
            }
            return;
        }
    }
    sym->hashNext = *bucket;
    *bucket = sym;
    if (sym->kind == kSymProc || sym->kind == kSymStdProc) relinkRoutines.Note(unit, sym);
}

void RestoreOverloads(UnitRecord* unit) {
    std::uint32_t formatFlags = imageReader.formatFlags;
    relinkRoutines.Start(unit);
    // Also when an internal error leaves the loop: the index never outlives this call.
    struct StopIndex {
        ~StopIndex() { relinkRoutines.Stop(); }
    } stopIndex;
    for (Symbol* s = unit->unitScope ? unit->unitScope->symList : nullptr; s; s = s->next) {
        if (s == unit->unitSym) continue;
        if (s->kind == kSymType && s->type && s->type->typeSym == s && RelinkStructured(s->type))
            RelinkType(unit, s, formatFlags);
        if ((s->kind == kSymProc || s->kind == kSymStdProc) && RelinkIsProcType(s->type)) {
            CountParameters(s->type);
            if ((s->flags & kSymFlagInterface) && !(s->type->proc.routineFlags & kProcFlagMethod))
                EnterSym(unit, s, formatFlags);
        } else if (s->flags & kSymFlagInterface) {
            EnterSym(unit, s, formatFlags);
        }
    }
}
