// A link unit of the native evaluator: one loaded image with the evaluator's symbol table for it.
#pragma once

#include "ExeFile.h"
#include "ILinkUnit.h"
#include "dbeval32.h"

class Eval32;

class LinkUnit32 : public ILinkUnit {
public:
    LinkUnit32(Eval32* eval, ExeFile* image, dbeval32::STabIndx stab, bool hasDbgInfo);

    const char* imageModuleName() override { return image ? image->modName() : ""; }
    const char* imagePath() override { return image ? image->path() : ""; }
    HRESULT DBK_CALL entryPoint(DbkProcAddr_t* addr) override;
    HRESULT DBK_CALL baseAddress(DbkProcAddr_t* addr) override;
    void DbkRelease() override;

    Eval32* eval;
    ExeFile* image;
    dbeval32::STabIndx stabIndex;
};
