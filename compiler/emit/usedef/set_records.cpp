// The set-record operations: composition of a statement onto a path, and joins of two paths, with
// the empty record as the neutral element of both.

#include "set_records.h"

#include "temp_pass_state.h"

using namespace tempcalc;

// The cast relies on curLoop being null or pointing at a LoopRec.
LoopRec* CurLoopRec() { return static_cast<LoopRec*>(curLoop); }

LoopScope::LoopScope(Node* loop) {
    // The new record's path starts empty, so the loop's sets build up apart from the outer path.
    // curLoop then points into this object, so scopes must end in reverse order of creation.
    rec.outer = CurLoopRec();
    rec.loop = loop;
    curLoop = &rec;
}
LoopScope::~LoopScope() { curLoop = rec.outer; }

namespace {

void Compose(UDSet& r, std::uint32_t u, std::uint32_t d, std::uint32_t p) {
    if (r.empty) {
        r = UDSet{u, d, p, 0};
        return;
    }
    // Order matters: reads join first, so a variable the statement both reads and writes is no
    // certain definition. With dDef {x} on the path, a statement reading x and y and defining y
    // adds only y to use and leaves dDef at {x}.
    r.use |= u & ~r.dDef;
    r.dDef |= d & ~r.use;
    r.pDef |= p;
}

void Join(UDSet& into, const UDSet& from) {
    // An empty record's dDef is 0, so intersecting with it would wipe out every certain definition
    // of the other path.
    if (from.empty) return;
    if (into.empty) {
        into = from;
        return;
    }
    into.use |= from.use;
    into.dDef &= from.dDef;
    into.pDef |= from.pDef;
}

}  // namespace

void UpdateCurVarSets(std::uint32_t use, std::uint32_t dDef, std::uint32_t pDef) {
    if (LoopRec* l = CurLoopRec()) Compose(l->cur, use, dDef, pDef);
}
void UpdateSavedUDSet(UDSet& saved, std::uint32_t use, std::uint32_t dDef, std::uint32_t pDef) {
    if (!CurLoopRec()) return;
    if (saved.empty) {
        saved = UDSet{use, dDef, pDef, 0};
        return;
    }
    std::uint32_t oldUse = saved.use;
    saved.use |= use & ~saved.dDef;
    saved.dDef |= dDef & ~oldUse & ~use;
    saved.pDef |= pDef;
}
// This resets the record passed in, not the running one.
void InitCurVarSets(UDSet& saved) {
    if (CurLoopRec()) saved = UDSet{};
}
void SaveCurVarSets(UDSet& saved) {
    if (LoopRec* l = CurLoopRec()) saved = l->cur;
}
void RestoreCurVarSets(const UDSet& saved) {
    if (LoopRec* l = CurLoopRec()) l->cur = saved;
}
void SwapCurVarSets(UDSet& saved) {
    if (LoopRec* l = CurLoopRec()) {
        UDSet t = l->cur;
        l->cur = saved;
        saved = t;
    }
}
void MergeSavedUDSet(const UDSet& saved) {
    if (LoopRec* l = CurLoopRec()) Join(l->cur, saved);
}
void MergeToSavedUDSet(UDSet& saved) {
    if (LoopRec* l = CurLoopRec()) Join(saved, l->cur);
}
