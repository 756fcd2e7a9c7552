#include "PCSAppDom.h"

#include <vector>

#include "PcsAlloc.h"
#include "PcsText.h"

PCSAppDom::PCSAppDom(PCSProcState& ownerState, ICorDebugAppDomain* appDom, int32_t id)
    : owner(ownerState), iAppDom(appDom), appDomId(id) {
    if (iAppDom) iAppDom->AddRef();
    getName();
}

PCSAppDom::~PCSAppDom() { pcsRelease(iAppDom); }

void PCSAppDom::getName() {
    name.clear();
    if (!iAppDom) return;
    ICorDebugAppDomain* dom = iAppDom;
    name = pcsTwoStepText([dom](ULONG32 n, ULONG32* got, WCHAR* buf) { return dom->GetName(n, got, buf); });
}
