// The link unit of one module as the evaluator without debug information sees it: entry point,
// base address, named symbols and the module's function entries.
#pragma once

#include "ILinkUnit.h"

class EvalAsm;
class ExeFile;

class LinkUnitAsm : public ILinkUnit {
public:
    LinkUnitAsm(EvalAsm& eval, ExeFile* file);
    // A link unit of Win32 code, with its evaluator index.
    LinkUnitAsm(EvalAsm& eval, ExeFile* file, int32_t evalIndex);

    HRESULT DBK_CALL entryPoint(DbkProcAddr_t* addr) override;
    HRESULT DBK_CALL baseAddress(DbkProcAddr_t* addr) override;
    // The address of the named symbol, 0 when the module has none; succeeds either way.
    HRESULT DBK_CALL findEntryPointAddr(LPSTR entryName, DbkProcAddr_t* addr) override;
    HRESULT DBK_CALL symFileNames(LPSTR* names) override;
    // Win32 code has no source files: no name (DbkErr_INVALID_REQUEST), no renaming, index 0.
    HRESULT DBK_CALL getFileName(int32_t index, LPSTR* fileNamePtr) override;
    HRESULT DBK_CALL setFileName(int32_t index, LPSTR fileName) override;
    HRESULT DBK_CALL getFileIndex(LPSTR fileName, int32_t* indexPtr) override;

    IDbkFuncEntries* getFuncEntriesInternal() override;
    const char* imageModuleName() override;
    const char* imagePath() override;

    ExeFile* exeFile() const;
    IDbk* session() const;
    EvalAsm& evalAsm() const;
    bool narrow() const;

    int32_t evalIndex = 0;  // Win32 link units only, from 1000
};
