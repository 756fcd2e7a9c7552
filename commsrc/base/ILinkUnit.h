// The link unit base behind IDbkLinkUnit: one loaded image as one evaluator sees it.
#pragma once

#include <cstdint>

#include "ComImpl.h"
#include "DbkInterfaces.h"
#include "DbkList.h"

class IEvaluator;
class IDbk;

class ILinkUnit : public ListLink, public DbkCom, public IDbkLinkUnit {
public:
    // The id is the process's next link unit number with bit 31 set.
    ILinkUnit(IEvaluator* eval, void* image, bool hasDbgInfo);
    ~ILinkUnit() override;

    DBK_COM_IUNKNOWN

    virtual const char* symFileNamesInternal() { return ""; }
    void DbkRelease() override;
    virtual IDbkFuncEntries* getFuncEntriesInternal() { return nullptr; }
    virtual IDbkCompUnits* getCompUnitsInternal() { return nullptr; }
    // The image's module name and path, from the back end's image record.
    virtual const char* imageModuleName() = 0;
    virtual const char* imagePath() = 0;

    HRESULT DBK_CALL linkUnitId(DbkLinkUnitId_t* idPtr) override;
    HRESULT DBK_CALL moduleName(LPSTR* modNamePtr) override;
    HRESULT DBK_CALL pathName(LPSTR* pathNamePtr, uint32_t* fileAge) override;
    HRESULT DBK_CALL hasDbgInfo(BOOL* bPtr) override;
    HRESULT DBK_CALL symFileNames(LPSTR* symFileNames) override;
    HRESULT DBK_CALL setClntOps(IDbkLinkUnitClntOps* callbacksPtr) override;
    HRESULT DBK_CALL getFuncEntries(IDbkFuncEntries** p) override;
    HRESULT DBK_CALL getFileCnt(int32_t* cntPtr) override;
    HRESULT DBK_CALL getFileName(int32_t index, LPSTR* fileNamePtr) override;
    HRESULT DBK_CALL setFileName(int32_t index, LPSTR fileName) override;
    HRESULT DBK_CALL getFileIndex(LPSTR fileName, int32_t* indexPtr) override;
    HRESULT DBK_CALL getCompUnits(IDbkCompUnits** p) override;
    HRESULT DBK_CALL getCompUnitEntries(int32_t compUnitIndex, IDbkCompUnitEntries** p) override;
    HRESULT DBK_CALL getCompUnitIndex(const DbkProcAddr_t* address, int32_t* nIndexPtr) override;
    HRESULT DBK_CALL findEntryPointAddr(LPSTR entryName, DbkProcAddr_t* addrPtr) override;
    HRESULT DBK_CALL appDomainInfo(LPSTR* namePtr, int32_t* idPtr) override;

    void* qi(REFIID iid) override;

    bool _hasDbgInfo;
    DbkLinkUnitId_t _linkUnitId;
    IEvaluator* _ourEvaluator;
    void* _ourFile;  // the image record of the back end
    IDbkLinkUnitClntOps* callBacks = nullptr;

private:
    IDbk* session() const;
};

// A file's modification time in seconds since 1970 (low 32 bits), 0 when it cannot be examined.
uint32_t dbkFileAge(const char* path);
