// A source breakpoint in a Win64 process: bound to every code address of its file and line that
// the compiled evaluators know, one inserted int3 each through an execution-breakpoint handler
// made at the first binding and kept, and rebound as link units come and go.
#pragma once

#include <cstdint>
#include <vector>

#include "ISrcBkPt.h"

class LinkUnit32;

namespace w64 {

class W64ExecBkPtHndlr;
class W64Proc;

class W64SrcBkPt : public ISrcBkPt {
public:
    // One bound location: the position the evaluator was asked for and the address it gave.
    struct SrcBkPtLoc {
        CodePos _cp;
        uint64_t _addr;
    };

    W64SrcBkPt(IDbkSrcBkPtClntOps* callBacks, W64Proc& proc);

    void verify() override;
    void unVerify() override;
    bool reVerify(ILinkUnit* lu, bool wasAdded) override;
    // The bound addresses in binding order: as many as fit, and how many there are.
    HRESULT DBK_CALL getLocs(DbkProcAddr_t* vec, int32_t vecSize, int32_t* nLocs) override;

    W64ExecBkPtHndlr* hndlr() const { return _hndlr; }
    // Keeps the location when its int3 could be planted.
    void addLoc(const CodePos& cp, uint64_t addr);
    // Binds the breakpoint to every code address of its line in the unit.
    void bindToLinkUnit(LinkUnit32& lu);
    // The evaluator's line-code callback during bindToLinkUnit; always asks for more.
    static int bindToLinkUnit_FindLineCodesIter(uint64_t addr);

    W64ExecBkPtHndlr* _hndlr = nullptr;  // belongs to the process's handler manager
    std::vector<SrcBkPtLoc> locs;

private:
    // The process while the breakpoint belongs to one.
    W64Proc* w64Proc() const;
};

}  // namespace w64
