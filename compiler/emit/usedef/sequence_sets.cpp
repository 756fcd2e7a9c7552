// The sets of a sequence (a statement part run before a value part): what the value part reads
// after the statement part defined it is no read of the whole.

#include "statement_sets.h"
#include "temp_handler_support.h"
#include "tree_nodes.h"

using namespace tempcalc;

namespace {

int sequenceDepth = 0;

NeedWord SsSequence(Node* n) {
    bool inner = sequenceDepth > 0;
    std::uint32_t c = 0;
    std::uint32_t d = 0;
    if (inner) {
        c = useSet;
        d = dDefSet;
    } else {
        pDefSet = 0;
    }
    ++sequenceDepth;
    useSet = dDefSet = 0;
    NeedWord w = n->op1 ? TempWalk(n->op1) : NeedWord{0};
    std::uint32_t e = useSet;
    std::uint32_t f = dDefSet;
    useSet = dDefSet = 0;
    w = NeedJoin(w, n->op2 ? TempWalk(n->op2) : NeedWord{0});
    std::uint32_t g = useSet;
    std::uint32_t h = dDefSet;
    --sequenceDepth;
    useSet = c | e | (g & ~f);
    dDefSet = d | f | (h & ~e);
    if (!inner) StoreStmtSets(n, useSet, dDefSet & ~useSet, pDefSet);
    return TempSequenceNeed(n, w);
}

}  // namespace

void InstallSequenceSets() { tempProc[kNodeSeq] = SsSequence; }
