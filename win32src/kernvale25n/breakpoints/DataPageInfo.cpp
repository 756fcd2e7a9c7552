#include "DataPageInfo.h"

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "IAddrBkPt.h"
#include "NatDebugApi.h"
#include "W32Proc.h"

namespace kvn {

void DataPageInfo::toggleProtect(bool protect) {
    const NatHandle process = NatHandle(uintptr_t(iProc->procCreateInfo.hProcess));
    NatDebugApi& api = natDebugApi();
    const bool procExists = iProc->procState() != DbkPState_NONE;
    // A read watch needs every access to fault; write watches only the writes.
    uint32_t prot = kW32PageReadOnly;
    for (const DataPageFrag& f : frags)
        if (f.bkPt->acc != DbkMemAcc_WRITE) prot = kW32PageNoAccess;
    if (protect && isProtected && prot != appliedProt) {
        // A read watch joining a page that only write watches had made read-only: the page must
        // now fault on reads too, and keeps the protection it had before the first watch.
        uint32_t was = 0;
        if (prot == kW32PageNoAccess && api.virtualProtectEx(process, pageAddr, kDataPageSize, prot, &was))
            appliedProt = prot;
    } else if (protect && !isProtected) {
        if (api.virtualProtectEx(process, pageAddr, kDataPageSize, prot, &savedProt)) {
            isProtected = 1;
            appliedProt = prot;
            if (dbkDebugEnabled) dbkOds("DataPageInfo::toggleProtect 0x%x -> protected", unsigned(pageAddr));
        } else {
            savedProt = 0;
            if (procExists) dbkAssertFct("DataPageInfo::could not protect page", __FILE__, __LINE__);
        }
    } else if (!protect && isProtected) {
        uint32_t ourProtVal = 0;
        if (api.virtualProtectEx(process, pageAddr, kDataPageSize, savedProt, &ourProtVal)) {
            if (ourProtVal != kW32PageNoAccess && ourProtVal != kW32PageReadOnly)
                dbkAssertFct("( (ourProtVal == PAGE_NOACCESS) || (ourProtVal == PAGE_READONLY) )", __FILE__, __LINE__);
            savedProt = 0;
            isProtected = 0;
            if (dbkDebugEnabled) dbkOds("DataPageInfo::toggleProtect 0x%x -> unprotected", unsigned(pageAddr));
        } else if (procExists) {
            dbkAssertFct("DataPageInfo::could not unProtect page", __FILE__, __LINE__);
        }
    }
}

}  // namespace kvn
