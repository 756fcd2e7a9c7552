// A breakpoint on a source line. Binding it to the line's code locations is the back end's,
// which derives its own class from this one.
#pragma once

#include <cstdint>

#include "ComImpl.h"
#include "IBkPt.h"

class ISrcBkPt : public IDbkSrcBkPt, public DbkCom, public IBkPt {
public:
    ISrcBkPt(IDbkSrcBkPtClntOps* callBacks, ProcBreakpoints* proc);

    DBK_COM_IUNKNOWN
    DBK_BKPT_METHODS_DECL
    HRESULT DBK_CALL nLocations(int32_t* nLocs) override;

    void print() override;
    void DbkRelease() override;
    void* qi(REFIID iid) override;

    int32_t _nLocs = 0;
    IDbkSrcBkPtClntOps* callBacks;  // the same object as the base's callbacks
};
