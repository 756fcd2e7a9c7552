// The makers of the run and init handlers while those handlers do not exist yet: each reports
// the missing handler as an internal failure and makes nothing, so that no caller takes the
// absence for a run or an initialisation that happened.
#include "DbkTrace.h"
#include "ProcHandlerMakers.h"

namespace w64 {

EvHndlr* newProcRunHndlr(W64EventProcess&, bool, bool) {
    dbkAssert(!"DBK not implemented: W64ProcRunHndlr");
    return nullptr;
}

ProcInitEvHndlr* newProcInitHndlr(W64EventProcess&, W64EventThread*) {
    dbkAssert(!"DBK not implemented: W64ProcInitHndlr");
    return nullptr;
}

}  // namespace w64
