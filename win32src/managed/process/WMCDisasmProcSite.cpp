#include "WMCDisasmProcSite.h"

#include "WMCCodeAccess.h"
#include "WMCProcServices.h"

int32_t WMCDisasmProcSite::getMem(const DbkProcAddr_t& addr, int32_t count, uint8_t* buf) {
    if (addr.form != DAF_WMCIL || count <= 0 || !buf) return 0;
    int32_t got = 0;
    if (readManagedCode(services.defaultEvaluator(), addr, count, buf, &got) != 0) return 0;
    return got < 0 ? 0 : (got > count ? count : got);
}
