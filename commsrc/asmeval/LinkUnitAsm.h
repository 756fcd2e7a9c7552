// The link unit of one module as the evaluator without debug information sees it: entry point,
// base address, named symbols and the module's function entries.
#pragma once

#include "ILinkUnit.h"

class EvalAsm;
class ExeFile;

class LinkUnitAsm : public ILinkUnit {
public:
    LinkUnitAsm(EvalAsm& eval, ExeFile* file);

    HRESULT DBK_CALL entryPoint(DbkProcAddr_t* addr) override;
    HRESULT DBK_CALL baseAddress(DbkProcAddr_t* addr) override;
    // The address of the named symbol, 0 when the module has none; succeeds either way.
    HRESULT DBK_CALL findEntryPointAddr(LPSTR entryName, DbkProcAddr_t* addr) override;
    HRESULT DBK_CALL symFileNames(LPSTR* names) override;

    IDbkFuncEntries* getFuncEntriesInternal() override;
    const char* imageModuleName() override;
    const char* imagePath() override;

    ExeFile* exeFile() const;
    IDbk* session() const;
};
