// A module loaded into an application domain of a debuggee: its runtime object, metadata,
// symbols and source documents.
#pragma once

#include <cstdint>
#include <string>

#include "CorDebug.h"
#include "DbkList.h"
#include "MetaDataImport.h"
#include "StringPool.h"
#include "SymReader.h"
#include "VecOf.h"

class PCSAppDom;
class PCSProcState;

struct DocDescr {
    const char* name;
    unsigned index;
    ISymUnmanagedDocument* iSymDoc;
};

class PCSModule : public ListLink {
public:
    enum Language : int32_t { langNone = 0, langPascal = 1, langCSharp = 2 };

    PCSModule(PCSProcState& procState, ICorDebugModule* icorMod, int32_t modId, PCSAppDom* appDom);
    ~PCSModule() override;
    void readSyms(const char* symPath);
    // The document's position in docs; -1 for one the module's reader does not list.
    int findDocIndex(ISymUnmanagedDocument* document) const;
    // The UTF-8 name of a type the module defines; false when its metadata cannot tell.
    bool typeDefName(mdTypeDef tok, std::string& out) const;

    PCSProcState& owner;
    PCSAppDom* appDom;
    ICorDebugModule* icorMod;
    ICorDebugModule2* icorMod2 = nullptr;
    IMetaDataImport* import = nullptr;
    IMetaDataImport2* mDImp2 = nullptr;
    std::string name;
    WCHAR wideName[512] = {};
    bool symsRead = false;
    std::string pdbPath;
    ISymUnmanagedReader* symReader = nullptr;
    int32_t language = langNone;
    int32_t modId;
    uint32_t baseAddr = 0;
    GUID mvid = {};
    StringTable docNames;
    VecOf<DocDescr> docs;
};

// The language a source document's name tells by its extension.
int32_t languageOfDocument(const char* url);
