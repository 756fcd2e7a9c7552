// A debuggee's module: its metadata at load, its symbols and documents when first asked for.
#include "PCSModule.h"

#include <cstring>
#include <string>
#include <vector>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "PCSProcState.h"
#include "PcsAlloc.h"
#include "PcsText.h"
#include "Utf16Text.h"
#include "WMCPcntrlSrv.h"

namespace {
constexpr int moduleDocNameBuckets = 100;
// Search policy of the newer binder: the module's recorded path, then the reference path.
constexpr ULONG32 moduleSymSearchPolicy = 0xC;

std::string moduleDocumentUrl(ISymUnmanagedDocument* doc) {
    return pcsTwoStepText([doc](ULONG32 n, ULONG32* got, WCHAR* buf) { return doc->GetURL(n, got, buf); });
}
}  // namespace

PCSModule::PCSModule(PCSProcState& procState, ICorDebugModule* mod, int32_t id, PCSAppDom* dom)
    : owner(procState),
      appDom(dom),
      icorMod(mod),
      modId(id),
      docNames(moduleDocNameBuckets),
      docs(false, 16, true, StdAlloc::get()) {
    icorMod->AddRef();
    // A module the runtime cannot describe stays without what it refused: its commands answer
    // without metadata rather than end the worker.
    HRESULT hr = icorMod->QueryInterface(IID_ICorDebugModule2, reinterpret_cast<void**>(&icorMod2));
    if (FAILED(hr)) {
        icorMod2 = nullptr;
        if (dbkDebugEnabled) dbkOds("module %d: no second module interface: 0x%08X", int(id), unsigned(hr));
    }
    icorMod->EnableJITDebugging(TRUE, FALSE);
    IUnknown* unk = nullptr;
    hr = icorMod->GetMetaDataInterface(IID_IMetaDataImport, &unk);
    if (FAILED(hr)) {
        unk = nullptr;
        if (dbkDebugEnabled) dbkOds("module %d: no metadata: 0x%08X", int(id), unsigned(hr));
    }
    import = static_cast<IMetaDataImport*>(unk);
    if (import) {
        hr = import->QueryInterface(IID_IMetaDataImport2, reinterpret_cast<void**>(&mDImp2));
        if (FAILED(hr)) {
            mDImp2 = nullptr;
            if (dbkDebugEnabled) dbkOds("module %d: no second metadata interface: 0x%08X", int(id), unsigned(hr));
        }
        ULONG length = 0;
        import->GetScopeProps(nullptr, 0, &length, &mvid);
    }
    ULONG32 length = 0;
    if (SUCCEEDED(icorMod->GetName(ULONG32(std::size(wideName)), &length, wideName))) {
        wideName[std::size(wideName) - 1] = 0;
        name = pcsUtf8(wideName);
    }
    baseAddr = getModuleAddr(icorMod);
}

PCSModule::~PCSModule() {
    pcsRelease(import);
    pcsRelease(mDImp2);
    pcsRelease(symReader);
    pcsRelease(icorMod);
    pcsRelease(icorMod2);
    for (int i = 0; i < docs.nElem(); ++i) pcsRelease(docs[i].iSymDoc);
}

int32_t languageOfDocument(const char* url) {
    const char* dot = url ? std::strrchr(url, '.') : nullptr;
    if (!dot) return PCSModule::langNone;
    if (_stricmp(dot, ".pas") == 0 || _stricmp(dot, ".qpr") == 0) return PCSModule::langPascal;
    if (_stricmp(dot, ".cs") == 0) return PCSModule::langCSharp;
    return PCSModule::langNone;
}

void PCSModule::readSyms(const char* symPath) {
    ISymUnmanagedBinder* binder = pcntrlSrv ? pcntrlSrv->symBinder : nullptr;
    if (!binder || !import) return;
    ISymUnmanagedReader* reader = nullptr;
    std::wstring searchPath;
    ISymUnmanagedBinder2* binder2 = nullptr;
    if (symPath && *symPath && pcntrlSrv->binderIsNew &&
        SUCCEEDED(binder->QueryInterface(IID_ISymUnmanagedBinder2, reinterpret_cast<void**>(&binder2))) && binder2) {
        searchPath = pcsWide(symPath);
        binder2->GetReaderForFile2(import, wideName, searchPath.c_str(), moduleSymSearchPolicy, &reader);
        binder2->Release();
    } else {
        binder->GetReaderForFile(import, wideName, L"", &reader);
    }
    if (!reader) return;
    if (FAILED(reader->Initialize(import, wideName, searchPath.c_str(), nullptr))) {
        if (dbkDebugEnabled) dbkOds("symReader initialization failed");
        reader->Release();
        return;
    }
    symReader = reader;
    pdbPath = pcsTwoStepText(
        [reader](ULONG32 n, ULONG32* got, WCHAR* buf) { return reader->GetSymbolStoreFileName(n, got, buf); });
    ULONG32 count = 0;
    if (SUCCEEDED(reader->GetDocuments(0, &count, nullptr)) && count > 0) {
        std::vector<ISymUnmanagedDocument*> found(count, nullptr);
        if (FAILED(reader->GetDocuments(count, &count, found.data()))) count = 0;
        for (ULONG32 i = 0; i < count && i < found.size(); ++i) {
            ISymUnmanagedDocument* doc = found[i];
            if (!doc) continue;
            std::string url = moduleDocumentUrl(doc);
            int before = docNames.nStrings;
            unsigned index = 0;
            const char* interned = docNames.addString(url.c_str(), &index);
            if (docNames.nStrings != before) {
                DocDescr* d = docs.alloc();
                *d = DocDescr{interned, index, doc};
            } else {
                doc->Release();
            }
        }
    }
    for (int i = 0; i < docs.nElem(); ++i) {
        int32_t lang = languageOfDocument(docs[i].name);
        if (lang != langNone) {
            language = lang;
            break;
        }
    }
    if (icorMod2) icorMod2->SetJMCStatus(TRUE, 0, nullptr);
}

int PCSModule::findDocIndex(ISymUnmanagedDocument* document) const {
    std::string url = moduleDocumentUrl(document);
    // A stale symbol file may name a document its reader does not list: -1, the caller skips it.
    for (int i = 0; i < docs.nElem(); ++i)
        if (url == docs[i].name) return i;
    if (dbkDebugEnabled) dbkOds("document %s is not one of module %s's", url.c_str(), name.c_str());
    return -1;
}

bool PCSModule::typeDefName(mdTypeDef tok, std::string& out) const {
    out.clear();
    ULONG length = 0;
    if (!import || FAILED(import->GetTypeDefProps(tok, nullptr, 0, &length, nullptr, nullptr))) return false;
    std::vector<WCHAR> name(size_t(length) + 1, 0);
    if (FAILED(import->GetTypeDefProps(tok, name.data(), length + 1, &length, nullptr, nullptr))) return false;
    size_t units = 0;
    while (units < name.size() && name[units]) ++units;
    rellisten::appendUtf16AsUtf8(out, reinterpret_cast<const char16_t*>(name.data()), units);
    return true;
}
