// The native process's filter in front of the process options: the options the process keeps
// and the detach option go to the base; any other option, and none at all, is taken and ignored.
#include "ApiLock.h"
#include "W32Proc.h"

namespace kvn {

HRESULT DBK_CALL W32Proc::setOpt(DbkOption* opt) {
    if (opt && (opt->optionCode == DbkOpt_CAN_DETACH || keepsOption(opt->optionCode))) return NatProc::setOpt(opt);
    DBK_API_ENTER(iDbk, "W32Proc::setOpt");
    return S_OK;
    DBK_API_LEAVE
}

}  // namespace kvn
