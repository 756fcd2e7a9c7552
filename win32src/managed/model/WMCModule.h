// A loaded managed module as a link unit of the process's primary evaluator: its functions and
// their line information, its source files (index 0 a placeholder, real files from 1), its
// classes by TypeDef token and the string pools of the replies its records point into.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "DbkProcAddr.h"
#include "HashTable.h"
#include "ILinkUnit.h"
#include "WMCFunction.h"
#include "WMCSourceFile.h"

class ExeFile;
class StringPool;
class WMCAppDom;
class WMCClass;
class WMCEvaluator;
class WMCModuleReply;

class WMCModule : public ILinkUnit {
public:
    WMCModule(WMCEvaluator* eval, uint32_t modId, const WMCModuleReply& reply, int32_t stabIndex, bool hasDbgInfo,
              ExeFile* image, bool dynamic, DbkEvalTy_t evalTy, WMCAppDom* appDom, uint32_t baseAddress);
    ~WMCModule() override;

    // The module keeps the pool its reply's strings live in; new strings go to the last one.
    void addModInfoReplyStrPool(StringPool* pool);
    void addNestedClass(WMCClass* c) { nestedClasses.push_back(c); }
    WMCSourceFile* addSourceFile(const char* name);
    WMCSourceFile* sourceFile(int32_t index);
    WMCFunction* findFunctionByToken(uint32_t tok);
    void addClass(WMCClass* c, uint32_t tok) { classIndex.insert(int(tok), c); }
    WMCClass* findClassByToken(uint32_t tok) { return classIndex.find(int(tok)); }
    // A new function of a class in the module's function vector, with line information when the
    // module has symbols and the record has sequence points.
    WMCFunction* newFunction(WMCClass* c, const WMCMethodRec& rec, const char* name);
    // Takes every class of the module out of its namespace and the lookups, before the data the
    // classes point into goes.
    void detachClasses();

    const char* symFileNamesInternal() override { return symFileNamesText; }
    // One unit spanning every source file of the module (none without files).
    IDbkCompUnits* getCompUnitsInternal() override;
    const char* imageModuleName() override;
    const char* imagePath() override;
    void DbkRelease() override;

    HRESULT DBK_CALL entryPoint(DbkProcAddr_t* entryPtPtr) override;
    HRESULT DBK_CALL baseAddress(DbkProcAddr_t* baseAddrPtr) override;
    HRESULT DBK_CALL getFileCnt(int32_t* cntPtr) override;
    HRESULT DBK_CALL getFileName(int32_t index, LPSTR* fileNamePtr) override;
    HRESULT DBK_CALL setFileName(int32_t index, LPSTR fileName) override;
    HRESULT DBK_CALL getFileIndex(LPSTR fileName, int32_t* indexPtr) override;
    HRESULT DBK_CALL getCompUnitEntries(int32_t compUnitIndex, IDbkCompUnitEntries** p) override;
    HRESULT DBK_CALL getCompUnitIndex(const DbkProcAddr_t* address, int32_t* nIndexPtr) override;
    // Functions are not found by name yet: the answer is always the empty managed address.
    HRESULT DBK_CALL findEntryPointAddr(LPSTR entryName, DbkProcAddr_t* addrPtr) override;
    HRESULT DBK_CALL appDomainInfo(LPSTR* namePtr, int32_t* idPtr) override;

    WMCEvaluator* evaluator() const;

    std::vector<StringPool*> stringPools;  // owned
    std::vector<WMCClass*> nestedClasses;  // owned
    HashTable<WMCClass*, int> classIndex;  // TypeDef token to class
    WMCAppDom* appDom;
    DbkEvalTy_t evalTy;
    uint32_t baseAddr;
    bool isDynamic;
    std::deque<WMCFunction> functions;    // elements never move
    std::deque<WMCFuncSymInfo> lineInfo;  // elements never move
    int32_t ostrelStabIndex = -1;
    uint32_t moduleId;
    int32_t stabIndex;
    bool hasSymbols;
    WMCFunction* entryFunction = nullptr;
    std::deque<WMCSourceFile> sourceFiles;  // [0] is the placeholder
    int32_t sourceFileCount = 0;
    const char* symFileNamesText = "";
    ExeFile* image;
    bool classesDetached = false;
};
