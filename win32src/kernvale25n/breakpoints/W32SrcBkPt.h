// A source breakpoint in a native process: bound at every code address the evaluators give for its
// file and line in each module with symbols, one int3 per address through the address-break
// handlers, its locations taken from the process's pool; rebound as modules come and go.
#pragma once

#include <cstdint>
#include <vector>

#include "ISrcBkPt.h"
#include "dbeval32.h"

namespace kvn {

class NatProc;
class NatThread;
class W32Proc;
struct SrcBkPtLoc;

class W32SrcBkPt : public ISrcBkPt {
public:
    W32SrcBkPt(IDbkSrcBkPtClntOps* callBacks, W32Proc& proc);
    ~W32SrcBkPt() override;

    // Binds the breakpoint in every module with symbols; without callbacks it can never bind.
    void verify() override;
    // Drops every location.
    void unVerify() override;
    // A module came (its unit is searched) or went (its locations go); true while locations remain.
    bool reVerify(ILinkUnit* lu, bool isLoad) override;
    void print() override;

    // The first max locations in binding order, and how many there are.
    HRESULT DBK_CALL getLocs(DbkProcAddr_t* addrs, int32_t max, int32_t* count) override;
    // Conditions are not offered: the client reads an invalid request, its session goes on.
    HRESULT DBK_CALL setCondition(LPSTR) override;
    HRESULT DBK_CALL conditionResult(int32_t* result, LPSTR, uint32_t) override;

    // Looks for the line's code in one link unit: path null looks for nothing. A breakpoint that
    // is then neither verified nor invalid becomes invalid.
    void bindToLinkUnit(ILinkUnit* lu, const char* path, int32_t line);
    // The evaluator's answer during bindToLinkUnit: one code address of the line; asks for more.
    static int FindLineCodesIter(dbeval32::ADDRESS addr);
    // A new location with its int3; the first one verifies the breakpoint.
    void addLoc(uint32_t fileIndex, uint32_t line, uint32_t symtabNo, uint32_t addr);
    // A hit at one of the locations: nonzero stops the thread.
    static int addrBreakCallBack(uint32_t addr, void* context, NatProc* proc, NatThread* thread);

    std::vector<SrcBkPtLoc*> locs;  // in binding order; slots of the process's pool

private:
    W32Proc* w32Proc() const;
    // Pulls the location's int3 and gives its slot back.
    void dropLoc(SrcBkPtLoc* loc);
};

}  // namespace kvn
