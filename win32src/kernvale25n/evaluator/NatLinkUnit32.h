// A link unit of the native evaluator host: the root's unit, whose ___CPPdebugHook is the address
// the image recorded when its symbol table was registered, without asking the evaluator.
#pragma once

#include "LinkUnit32.h"

namespace kvn {

class NatEval32;

class NatLinkUnit32 : public ::LinkUnit32 {
public:
    NatLinkUnit32(NatEval32& eval, dbeval32::STabIndx index, bool hasDbgInfo, dbeval32::ADDRESS entryPt,
                  ExeFile* image);

    HRESULT DBK_CALL findEntryPointAddr(LPSTR entryName, DbkProcAddr_t* addrPtr) override;
    void DbkRelease() override;
};

}  // namespace kvn
