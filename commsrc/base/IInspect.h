// The inspector base behind IDbkInspect: a structured value view created on a thread, linked
// into the thread's inspector list while it lives.
#pragma once

#include "ComImpl.h"
#include "DbkInterfaces.h"
#include "DbkList.h"

class IThread;

class IInspect : public IDbkInspect, public DbkCom, public ListLink {
public:
    explicit IInspect(IThread* thread);
    ~IInspect() override;

    DBK_COM_IUNKNOWN

    HRESULT DBK_CALL delInsp() override;
    HRESULT DBK_CALL bindToLocation(int32_t* outWord) override;
    void DbkRelease() override;
    void* qi(REFIID iid) override;

    IThread* _ourThread;
};
