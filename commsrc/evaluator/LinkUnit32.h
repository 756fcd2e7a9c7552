// A link unit of the native evaluator: one loaded image with the evaluator's symbol table for it.
#pragma once

#include "ExeFile.h"
#include "ILinkUnit.h"
#include "dbeval32.h"

class Eval32;

class LinkUnit32 : public ILinkUnit {
public:
    LinkUnit32(Eval32& eval, dbeval32::STabIndx index, bool hasDbgInfo, dbeval32::ADDRESS entryPt, ExeFile* image);

    const char* imageModuleName() override { return image ? image->modName() : ""; }
    const char* imagePath() override { return image ? image->path() : ""; }
    void DbkRelease() override;
    // The path of the evaluator's debug-information file of this unit; empty when it has none.
    const char* symFileNamesInternal() override;
    IDbkFuncEntries* getFuncEntriesInternal() override;
    IDbkCompUnits* getCompUnitsInternal() override;

    HRESULT DBK_CALL entryPoint(DbkProcAddr_t* entryPtPtr) override;
    HRESULT DBK_CALL baseAddress(DbkProcAddr_t* baseAddrPtr) override;
    HRESULT DBK_CALL getFileCnt(int32_t* cntPtr) override;
    HRESULT DBK_CALL getFileName(int32_t index, LPSTR* fileNamePtr) override;
    HRESULT DBK_CALL setFileName(int32_t index, LPSTR fileName) override;
    HRESULT DBK_CALL getFileIndex(LPSTR fileName, int32_t* indexPtr) override;
    HRESULT DBK_CALL getCompUnitIndex(const DbkProcAddr_t* address, int32_t* nIndexPtr) override;
    HRESULT DBK_CALL findEntryPointAddr(LPSTR entryName, DbkProcAddr_t* addrPtr) override;

#ifdef DBEVAL32_X64
    // Enumeration callbacks of the unit itself, which the Win64 kernel does not serve: the iterators
    // collect through callbacks of their own.
    virtual HRESULT getCompUnitNamesCallback(char* name, int index, int firstFile, int lastFile);
    virtual int getFuncEntryPointsCallback(char* name, uint64_t addr, unsigned long size, unsigned long flags);
#endif

    Eval32* eval;
    dbeval32::STabIndx stabIndex;
    dbeval32::ADDRESS _entryPt;
    ExeFile* image;
};
