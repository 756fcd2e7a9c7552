// A breakpoint on language exceptions. What an exception is and how it is inspected is the back
// end's, which derives its own class from this one.
#pragma once

#include "ComImpl.h"
#include "IBkPt.h"

class IXEvBkPt : public IBkPt, public IDbkXEvBkPt, public DbkCom {
public:
    IXEvBkPt(IDbkBkPtClntOps* callBacks, ProcBreakpoints* proc);

    DBK_COM_IUNKNOWN
    DBK_BKPT_METHODS_DECL

    void DbkRelease() override;
    void* qi(REFIID iid) override;
};
