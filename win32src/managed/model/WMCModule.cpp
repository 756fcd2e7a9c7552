#include "WMCModule.h"

#include <cstring>
#include <cctype>

#include "ApiLock.h"
#include "DbkNames.h"
#include "DbkTrace.h"
#include "ExeFile.h"
#include "IProc.h"
#include "StringPool.h"
#include "WMCAppDom.h"
#include "WMCClass.h"
#include "WMCCompUnits.h"
#include "WMCEvaluator.h"
#include "WMCPCntrlReply.h"
#include "WMCProcServices.h"

namespace {

constexpr HRESULT wmcModInvalidRequest = HRESULT(0xE0000009u);

IDbk* wmcModSession(IEvaluator* e) { return e && e->_ourProc ? e->_ourProc->iDbk : nullptr; }

bool wmcModSameNameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

}  // namespace

WMCModule::WMCModule(WMCEvaluator* eval, uint32_t modId, const WMCModuleReply& reply, int32_t stab, bool hasDbgInfo,
                     ExeFile* img, bool dynamic, DbkEvalTy_t ty, WMCAppDom* dom, uint32_t baseAddress)
    : ILinkUnit(eval, img, hasDbgInfo),
      classIndex(2000, 500, &IntKeyHash<WMCClass*>::hash, &IntKeyHash<WMCClass*>::equal),
      appDom(dom),
      evalTy(ty),
      baseAddr(baseAddress),
      isDynamic(dynamic),
      moduleId(modId),
      stabIndex(stab),
      hasSymbols(reply.symsPresent),
      image(img) {
    if (dbkDebugEnabled)
        dbkOds("WMCModule::WMCModule %s stab %d hasDbg %d modId %p eval %s appDom %s", reply.name ? reply.name : "",
               int(stab), int(hasDbgInfo), reinterpret_cast<void*>(uintptr_t(modId)), evalTypeStr(ty),
               dom ? dom->name() : "");
    if (reply.callerPool) addModInfoReplyStrPool(reply.callerPool);
    if (reply.name2 && *reply.name2) symFileNamesText = reply.name2;
    sourceFiles.push_back(WMCSourceFile{this, "SENTINEL", 0, 0, {}});
    sourceFileCount = 1;
}

WMCModule::~WMCModule() {
    if (dbkDebugEnabled) dbkOds("WMCModule::~WMCModule(%s)", imagePath());
    detachClasses();
    functions.clear();
    lineInfo.clear();
    for (WMCClass* c : nestedClasses) delete c;
    for (StringPool* p : stringPools) delete p;
}

WMCEvaluator* WMCModule::evaluator() const { return static_cast<WMCEvaluator*>(_ourEvaluator); }

void WMCModule::addModInfoReplyStrPool(StringPool* pool) {
    if (dbkDebugEnabled) dbkOds("WMCModule::addModInfoReplyStrPool 0x%x", unsigned(uintptr_t(pool)));
    stringPools.push_back(pool);
}

WMCSourceFile* WMCModule::addSourceFile(const char* name) {
    sourceFiles.push_back(WMCSourceFile{this, name ? name : "", 0, sourceFileCount++, {}});
    return &sourceFiles.back();
}

WMCSourceFile* WMCModule::sourceFile(int32_t index) {
    return index >= 0 && index < sourceFileCount ? &sourceFiles[size_t(index)] : nullptr;
}

WMCFunction* WMCModule::findFunctionByToken(uint32_t tok) {
    for (WMCFunction& f : functions)
        if (f.token == tok) return &f;
    return nullptr;
}

WMCFunction* WMCModule::newFunction(WMCClass* c, const WMCMethodRec& rec, const char* name) {
    functions.emplace_back(c, rec.w[0], name);
    WMCFunction* f = &functions.back();
    if (hasSymbols && !rec.entries.empty()) {
        // The record counts source files from 0; the module's real files start at 1.
        WMCSourceFile* file = sourceFile(int32_t(rec.w[2]) + 1);
        if (!file || int32_t(rec.w[2]) < 0) {
            if (dbkDebugEnabled) dbkOds("func %s source index %d outside the module's files", name, int(rec.w[2]));
        } else {
            lineInfo.emplace_back(f, file, rec, evalTy);
            f->symInfo = &lineInfo.back();
        }
    }
    return f;
}

void WMCModule::detachClasses() {
    if (classesDetached) return;
    classesDetached = true;
    // Functions of the module's classes may be the process's first function.
    WMCEvaluator* eval = evaluator();
    if (eval && eval->services) {
        WMCFunction* first = eval->services->firstFunction();
        for (WMCFunction& f : functions)
            if (&f == first) eval->services->setFirstFunction(nullptr);
    }
    if (appDom) appDom->removeClassesOf(this);
    // A client may hold the link unit longer than the domain lives.
    appDom = nullptr;
}

const char* WMCModule::imageModuleName() { return image ? image->modName() : ""; }

const char* WMCModule::imagePath() { return image ? image->path() : ""; }

void WMCModule::DbkRelease() {
    if (dbkDebugEnabled) dbkOds("WMCModule::WMCModule::DbkRelease() ");
    detachClasses();
    for (StringPool* p : stringPools) {
        if (dbkDebugEnabled) dbkOds("deleting sPool 0x%x", unsigned(uintptr_t(p)));
        delete p;
    }
    stringPools.clear();
    for (WMCClass* c : nestedClasses) {
        if (dbkDebugEnabled) dbkOds("deleting nested class 0x%x", unsigned(uintptr_t(c)));
        delete c;
    }
    nestedClasses.clear();
    ILinkUnit::DbkRelease();
}

HRESULT DBK_CALL WMCModule::entryPoint(DbkProcAddr_t* entryPtPtr) {
    if (!entryPtPtr) return S_OK;
    *entryPtPtr = DbkProcAddr_t{};
    entryPtPtr->form = DAF_WMCIL;
    entryPtPtr->u.wmcil.modId = entryFunction ? moduleId : 0;
    entryPtPtr->u.wmcil.funcTok = entryFunction ? entryFunction->token : 0;
    entryPtPtr->u.wmcil.off = 0x80000000u;
    return S_OK;
}

HRESULT DBK_CALL WMCModule::baseAddress(DbkProcAddr_t* baseAddrPtr) {
    DBK_API_ENTER(wmcModSession(_ourEvaluator), "WMCModule::baseAddress");
    if (baseAddrPtr) {
        *baseAddrPtr = DbkProcAddr_t{};
        baseAddrPtr->form = DAF_32;
        baseAddrPtr->u.a32.off = baseAddr;
    }
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCModule::getFileCnt(int32_t* cntPtr) {
    DBK_API_ENTER(wmcModSession(_ourEvaluator), "WMCModule::getFileCnt");
    if (dbkDebugEnabled) dbkOds("getFilCnt()->%d", int(sourceFileCount));
    if (cntPtr) *cntPtr = hasSymbols ? sourceFileCount - 1 : 0;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCModule::getFileName(int32_t index, LPSTR* fileNamePtr) {
    DBK_API_ENTER(wmcModSession(_ourEvaluator), "WMCModule::getFileName");
    if (dbkDebugEnabled) {
        for (const WMCSourceFile& f : sourceFiles)
            dbkOds("XX index %d->%s %d %d", int(f.index), f.name, int(f.maxLineNum), int(f.index));
    }
    const char* name = hasSymbols && index >= 1 && index < sourceFileCount ? sourceFiles[size_t(index)].name : nullptr;
    if (dbkDebugEnabled) dbkOds("index %d->%s", int(index), name ? name : "(null)");
    if (fileNamePtr) *fileNamePtr = const_cast<LPSTR>(name);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCModule::setFileName(int32_t index, LPSTR fileName) {
    DBK_API_ENTER(wmcModSession(_ourEvaluator), "WMCModule::setFileName");
    if (!fileName || index < 1 || index >= sourceFileCount) return wmcModInvalidRequest;
    if (stringPools.empty()) stringPools.push_back(new StringPool);
    sourceFiles[size_t(index)].name = stringPools.back()->addString(fileName);
    if (dbkDebugEnabled) dbkOds("mod %s fIndex %d newName %s", imagePath(), int(index), fileName);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCModule::getFileIndex(LPSTR fileName, int32_t* indexPtr) {
    DBK_API_ENTER(wmcModSession(_ourEvaluator), "WMCModule::getFileIndex");
    if (indexPtr) *indexPtr = 0;
    if (!indexPtr || !fileName) return wmcModInvalidRequest;
    for (int32_t i = 1; i < sourceFileCount; ++i) {
        if (wmcModSameNameIgnoringCase(sourceFiles[size_t(i)].name, fileName)) {
            *indexPtr = i;
            return S_OK;
        }
    }
    return wmcModInvalidRequest;
    DBK_API_LEAVE
}

IDbkCompUnits* WMCModule::getCompUnitsInternal() { return new WMCCompUnits(this); }

HRESULT DBK_CALL WMCModule::getCompUnitEntries(int32_t, IDbkCompUnitEntries** p) {
    DBK_API_ENTER(wmcModSession(_ourEvaluator), "WMCModule::getCompUnitEntries");
    if (p) *p = nullptr;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCModule::getCompUnitIndex(const DbkProcAddr_t*, int32_t*) {
    DBK_API_ENTER(wmcModSession(_ourEvaluator), "WMCModule::getCompUnitIndex");
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCModule::findEntryPointAddr(LPSTR, DbkProcAddr_t* addrPtr) {
    DBK_API_ENTER(wmcModSession(_ourEvaluator), "WMCModule::findEntryPointAddr");
    if (addrPtr) {
        *addrPtr = DbkProcAddr_t{};
        addrPtr->form = DAF_WMCIL;
    }
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCModule::appDomainInfo(LPSTR* namePtr, int32_t* idPtr) {
    DBK_API_ENTER(wmcModSession(_ourEvaluator), "WMCModule::appDomainInfo");
    if (namePtr) *namePtr = const_cast<LPSTR>(appDom ? appDom->name() : "");
    if (idPtr) *idPtr = appDom ? int32_t(appDom->id) : 0;
    return S_OK;
    DBK_API_LEAVE
}
