#include "WMCExecBkPt.h"

#include "WMCFunction.h"
#include "WMCModule.h"

WMCExecBkPt::WMCExecBkPt(uint32_t serverId, WMCModule* mod, WMCFunction* func, bool il, uint32_t off)
    : id(serverId), module(mod), function(func), isIL(il), offset(off) {
    address = DbkProcAddr_t{};
    address.form = DAF_WMCIL;
    address.u.wmcil.modId = mod ? mod->moduleId : 0;
    address.u.wmcil.funcTok = func ? func->token : 0;
    address.u.wmcil.off = il ? (off | 0x80000000u) : off;
}
