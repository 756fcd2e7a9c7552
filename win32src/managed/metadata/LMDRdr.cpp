/*
 * Implements the scope that the module reader works through, on top of the runtime's COM
 * interfaces. The dispenser and binder live as long as the object, while the import, tables,
 * symbol reader and documents belong to one module and are dropped by close. For each module open
 * comes first, then describeTables and sourceFiles, then methodLines per method, which matches
 * against the documents sourceFiles collected. Missing symbols are tolerated and leave methods
 * without lines, but a missing dispenser means no description at all.
 */
#include "LMDRdr.h"

#include <windows.h>

#include <cstring>
#include <unordered_map>

#include "DbkTrace.h"
#include "MetaDataDispenser.h"
#include "MetaDataImport.h"
#include "StringPool.h"
#include "SymReader.h"
#include "WMCPCntrlReply.h"

namespace {

constexpr ULONG32 lmdSearchPolicy = 0xC;  // the symbol path given, then the path in the image
constexpr ULONG32 lmdHiddenLine = 0xFEEFEE, lmdHiddenLine2 = 0xFEEFED;

// With length -1 the count includes the terminator, which the resize drops: "abc" gives n = 4 and
// a string of 3. When the conversion fails, the single placeholder character is dropped and the
// result is empty.
std::wstring lmdWide(const char* text) {
    int n = MultiByteToWideChar(CP_UTF8, 0, text ? text : "", -1, nullptr, 0);
    std::wstring wide(size_t(n > 0 ? n : 1), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text ? text : "", -1, wide.data(), n);
    wide.resize(wide.size() - 1);
    return wide;
}

std::string lmdUtf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text ? text : L"", -1, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 1), '\0');
    // For CP_UTF8 the last two arguments, default character and used flag, have to be null or the
    // call fails.
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text ? text : L"", -1, out.data(), n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

// Takes the pointer by reference and nulls it, so releasing the same variable again does nothing.
// close relies on this, as it may run with some or all of its interfaces unset.
template <class I>
void lmdRelease(I*& intf, const char* name) {
    if (!intf) return;
    LONG refs = LONG(intf->Release());
    if (dbkDebugEnabled) dbkOds(" RELINTF %s ref %d", name, int(refs));
    if (refs < 0 && dbkDebugEnabled) dbkOds("refCount >= 0 failed: %s", name);
    intf = nullptr;
}

// A document's URL; empty when it has none.
std::wstring lmdDocumentUrl(ISymUnmanagedDocument* doc) {
    ULONG32 length = 0;
    // The first call asks only for the length and the second fills the buffer. The reported length
    // can include the terminator, so the text is cut at the first NUL afterwards.
    if (!doc || FAILED(doc->GetURL(0, &length, nullptr)) || length == 0) return {};
    std::wstring url(length, L'\0');
    if (FAILED(doc->GetURL(length, &length, url.data()))) return {};
    url.resize(wcsnlen(url.c_str(), url.size()));
    return url;
}

bool lmdFailedCall(const char* what) {
    if (dbkDebugEnabled) dbkOds("SUCCEEDED(hr) failed: %s", what);
    return false;
}

}  // namespace

LMDRdr::LMDRdr() {
    if (dbkDebugEnabled) dbkOds("LMDRdr::LMDRdr()");
    // The runtime's classes are made on the thread that loads modules, which may not have COM yet;
    // a thread that has it in another mode keeps it.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE means COM was already set up on this thread in the same mode; it still counts as a
    // use and needs its own CoUninitialize. A failure adds no use, so comThread stays 0.
    if (com == S_OK || com == S_FALSE) comThread = GetCurrentThreadId();
    if (FAILED(CoCreateInstance(CLSID_CorMetaDataDispenser, nullptr, CLSCTX_INPROC_SERVER, IID_IMetaDataDispenser,
                                reinterpret_cast<void**>(&mdDispenser)))) {
        mdDispenser = nullptr;
        if (dbkDebugEnabled) dbkOds("failed on IMetaDataDispenser");
    }
    if (SUCCEEDED(CoCreateInstance(CLSID_CorSymBinder_SxS, nullptr, CLSCTX_INPROC_SERVER, IID_ISymUnmanagedBinder,
                                   reinterpret_cast<void**>(&symBinder)))) {
        // Only this binder enables the caller's symbol path in getSourceFiles. The older one is
        // tried just when this one cannot be created.
        binderV2 = true;
        return;
    }
    symBinder = nullptr;
    if (dbkDebugEnabled) dbkOds("failed on SymBinder v2");
    if (FAILED(CoCreateInstance(CLSID_CorSymBinder, nullptr, CLSCTX_INPROC_SERVER, IID_ISymUnmanagedBinder,
                                reinterpret_cast<void**>(&symBinder)))) {
        symBinder = nullptr;
        if (dbkDebugEnabled) dbkOds("failed on SymBinder v1");
    }
}

// Adds its own references because the destructor releases both interfaces; the caller keeps its
// own. comThread stays 0, so COM's setup on the thread is left to the caller.
LMDRdr::LMDRdr(IMetaDataDispenser* dispenser, ISymUnmanagedBinder* binder, bool v2)
    : mdDispenser(dispenser), symBinder(binder), binderV2(v2 && binder) {
    if (dbkDebugEnabled) dbkOds("LMDRdr::LMDRdr()");
    if (mdDispenser) mdDispenser->AddRef();
    if (symBinder) symBinder->AddRef();
}

LMDRdr::~LMDRdr() {
    if (dbkDebugEnabled) dbkOds("LMDRdr::~LMDRdr()");
    // The module's interfaces go first, then the dispenser and binder, and COM last, since no
    // interface may be used once COM is shut down on the thread.
    close();
    lmdRelease(mdDispenser, "mdDispenser");
    lmdRelease(symBinder, "symBinder");
    // CoUninitialize has to run on the thread that called CoInitializeEx; when the object is
    // destroyed on another thread the call is skipped.
    if (comThread && comThread == GetCurrentThreadId()) CoUninitialize();
    // The kept mappings close with `modules`.
}

WMCModuleReply* LMDRdr::localModInfo(const char* path, const char* symPath, StringPool& pool) {
    // A null scope tells the module reader that there is no dispenser. That keeps open, which uses
    // mdDispenser without a test, from being called without one.
    return modules.describe(mdDispenser ? static_cast<LMDScope*>(this) : nullptr, path, symPath, pool);
}

bool LMDRdr::open(const char* path) {
    std::wstring wide = lmdWide(path);
    IUnknown* scope = nullptr;
    if (FAILED(mdDispenser->OpenScope(wide.c_str(), ofRead, IID_IMetaDataImport, &scope)) || !scope) {
        if (dbkDebugEnabled) dbkOds("failed on IMetaDataImport");
        return false;
    }
    // The scope was requested as IID_IMetaDataImport, so the pointer already is that interface and
    // the cast is enough. Its reference passes to iImport.
    iImport = static_cast<IMetaDataImport*>(scope);
    if (FAILED(iImport->QueryInterface(IID_IMetaDataTables, reinterpret_cast<void**>(&iTables))) || !iTables) {
        iTables = nullptr;
        if (dbkDebugEnabled) dbkOds("failed on IMetaDataTables");
        // The module reader does not call close after a failed open, so the import is given back
        // here.
        lmdRelease(iImport, "iImport");
        return false;
    }
    return true;
}

// Fills in the shape of every table, but fetches row data only for those the type walk names. The
// row pointers belong to the open scope and must not be used after close.
bool LMDRdr::describeTables(std::vector<LMDTable>& tables, const char*& strings, uint32_t& stringsSize) {
    ULONG nTables = 0;
    if (FAILED(iTables->GetNumTables(&nTables))) return lmdFailedCall("GetNumTables");
    if (dbkDebugEnabled) dbkOds("numTables %d", int(nTables));
    tables.assign(nTables, LMDTable{});
    for (ULONG t = 0; t < nTables; ++t) {
        LMDTable& d = tables[t];
        ULONG rowSize = 0, nRows = 0, nCols = 0, key = 0;
        if (FAILED(iTables->GetTableInfo(t, &rowSize, &nRows, &nCols, &key, &d.name)))
            return lmdFailedCall("GetTableInfo");
        d.rowSize = rowSize, d.nRows = nRows, d.nCols = nCols, d.key = key;
        d.cols.resize(nCols);
        for (ULONG c = 0; c < nCols; ++c) {
            ULONG offset = 0, size = 0, type = 0;
            if (FAILED(iTables->GetColumnInfo(t, c, &offset, &size, &type, &d.cols[c].name)))
                return lmdFailedCall("GetColumnInfo");
            d.cols[c].offset = offset, d.cols[c].size = size, d.cols[c].type = type;
            // The stride is the sum of the column sizes: columns of 4, 2, 2, 2, 2 and 2 bytes give
            // 14. The row walk steps by this value, while rowSize only records what the interface
            // reported.
            d.stride += size;
        }
        bool read = t == lmdTypeDefTable || t == lmdFieldTable || t == lmdMethodDefTable || t == lmdNestedClassTable;
        void* row = nullptr;
        // Rows are numbered from 1. Only the first is fetched, and the walk reaches the others by
        // stride. An empty table is not asked for a row and keeps a null pointer.
        if (read && d.nRows && FAILED(iTables->GetRow(t, 1, &row))) return lmdFailedCall("GetRow");
        d.rows = static_cast<const uint8_t*>(row);
    }
    ULONG heapSize = 0;
    if (FAILED(iTables->GetStringHeapSize(&heapSize))) return lmdFailedCall("GetStringHeapSize");
    if (heapSize && FAILED(iTables->GetString(0, &strings))) return lmdFailedCall("GetString");
    stringsSize = heapSize;
    return true;
}

bool LMDRdr::sourceFiles(const char* path, const char* symPath, WMCModuleReply& reply, StringPool& pool) {
    std::wstring wide = lmdWide(path);
    return getSourceFiles(iImport, wide.c_str(), symPath, reply, pool);
}

bool LMDRdr::getSourceFiles(IMetaDataImport* importer, const wchar_t* path, const char* symPath, WMCModuleReply& reply,
                            StringPool& pool) {
    if (dbkDebugEnabled) dbkOds("GetSourceFiles");
    // Without a binder the module counts as having no symbols, which does not stop its
    // description.
    if (!symBinder || !importer) return false;
    wchar_t scopeName[MAX_PATH] = L"";
    ULONG nameLength = 0;
    GUID mvid = {};
    importer->GetScopeProps(scopeName, MAX_PATH, &nameLength, &mvid);
    if (dbkDebugEnabled) {
        wchar_t guidText[40] = L"";
        StringFromGUID2(mvid, guidText, 40);
        dbkOds("scopeName %s guid %s", lmdUtf8(scopeName).c_str(), lmdUtf8(guidText).c_str());
    }
    std::wstring searchPath = symPath && *symPath ? lmdWide(symPath) : std::wstring();
    // The caller's path can be used only through the newer binder interface; otherwise it is
    // ignored.
    bool userPath = !searchPath.empty() && binderV2;
    HRESULT hr = E_FAIL;
    ISymUnmanagedBinder2* binder2 = nullptr;
    if (userPath &&
        SUCCEEDED(symBinder->QueryInterface(IID_ISymUnmanagedBinder2, reinterpret_cast<void**>(&binder2))) && binder2) {
        hr = binder2->GetReaderForFile2(importer, path, searchPath.c_str(), lmdSearchPolicy, &symReader);
        binder2->Release();
    } else {
        // Also reached when the newer interface is refused. The path is cleared so that Initialize
        // and the trace below agree with the lookup actually made. A lookup that fails in the
        // branch above is not repeated here.
        userPath = false;
        searchPath.clear();
        hr = symBinder->GetReaderForFile(importer, path, L"", &symReader);
    }
    // From here on a null symReader is the one sign of failure, whichever lookup was used.
    if (FAILED(hr)) symReader = nullptr;
    if (dbkDebugEnabled)
        dbkOds("symReader for %s in symPath %s( userPath %d)  -> 0x%x", lmdUtf8(path).c_str(),
               lmdUtf8(searchPath.c_str()).c_str(), int(userPath), unsigned(hr));
    if (symReader && FAILED(symReader->Initialize(importer, path, searchPath.c_str(), nullptr))) {
        lmdRelease(symReader, "symReader");
        if (dbkDebugEnabled) dbkOds("symReader initialization failed");
    }
    if (!symReader) {
        if (dbkDebugEnabled) dbkOds("PCSModule::PCSModule no symReader ");
        return false;
    }
    if (dbkDebugEnabled) {
        wchar_t store[MAX_PATH] = L"";
        ULONG32 storeLength = 0;
        symReader->GetSymbolStoreFileName(MAX_PATH, &storeLength, store);
        dbkOds("symReader : PDB path %s", lmdUtf8(store).c_str());
    }
    ULONG32 nDocs = 0;
    hr = symReader->GetDocuments(0, &nDocs, nullptr);
    std::vector<ISymUnmanagedDocument*> allDocs(nDocs, nullptr);
    // allDocs keeps the size of the first count, while this call may change nDocs; the loop below
    // therefore stops at the smaller of the two.
    if (SUCCEEDED(hr) && nDocs) hr = symReader->GetDocuments(nDocs, &nDocs, allDocs.data());
    if (FAILED(hr)) {
        if (dbkDebugEnabled) dbkOds("!FAILED(hr) failed: GetDocuments");
        // A failed listing leaves no documents, yet the function still returns true because the
        // symbol reader is open and can serve methodLines.
        nDocs = 0;
    }
    if (dbkDebugEnabled) dbkOds("symReader: source files %d", int(nDocs));
    std::unordered_map<std::string, int32_t> known;
    for (ULONG32 i = 0; i < nDocs && i < allDocs.size(); ++i) {
        std::wstring url = lmdDocumentUrl(allDocs[i]);
        std::string name = lmdUtf8(url.c_str());
        // The candidate index is the next free place in docs and is kept only if the name is new:
        // a.cs, b.cs, a.cs give 0, 1 and a duplicate of 0.
        auto [it, added] = known.emplace(name, int32_t(docs.size()));
        if (added) {
            if (dbkDebugEnabled) dbkOds("[%d] source file %s stored ix %d", int(i), name.c_str(), int(it->second));
            DocDescr d;
            // Only the pointer is kept, and dropDocuments traces it, so the pool must outlive the
            // documents.
            d.name = pool.addString(name.c_str());
            d.url = url;
            d.sourceFileX = it->second;
            // Takes a second reference for docs, so the one in allDocs can be released below for
            // new and duplicate documents alike. If it fails, the document stays listed with a
            // null doc, as matching needs only its URL.
            if (FAILED(allDocs[i]->QueryInterface(IID_ISymUnmanagedDocument, reinterpret_cast<void**>(&d.doc))) ||
                !d.doc) {
                d.doc = nullptr;
                if (dbkDebugEnabled) dbkOds("!FAILED(hr) && iDoc failed: %s", name.c_str());
            }
            if (dbkDebugEnabled) dbkOds("DocDescr::DocDescr IUnk 0x%x %s", unsigned(uintptr_t(d.doc)), name.c_str());
            docs.push_back(std::move(d));
        } else if (dbkDebugEnabled) {
            dbkOds("[%d] source file %s duplicate", int(i), name.c_str());
        }
        lmdRelease(allDocs[i], "allDocs[i]");
    }
    // Same order as docs, so with both empty at the start a document's sourceFileX is also its
    // index in the reply's sources.
    for (const DocDescr& d : docs) reply.sources.push_back(d.name);
    return true;
}

void LMDRdr::methodLines(uint32_t token, WMCMethodRec& rec) {
    // Without symbols the record keeps its -1 source and has no entries.
    if (!symReader) return;
    ISymUnmanagedMethod* method = nullptr;
    if (FAILED(symReader->GetMethod(token, &method)) || !method) return;
    ULONG32 count = 0;
    HRESULT hr = method->GetSequencePointCount(&count);
    std::vector<ULONG32> offsets(count), lines(count), columns(count);
    std::vector<ISymUnmanagedDocument*> pointDocs(count, nullptr);
    if (SUCCEEDED(hr) && count)
        hr = method->GetSequencePoints(count, &count, offsets.data(), pointDocs.data(), lines.data(), columns.data(),
                                       nullptr, nullptr);
    if (FAILED(hr)) {
        if (dbkDebugEnabled) dbkOds("!FAILED(hr) failed: GetSequencePoints 0x%x", unsigned(token));
        count = 0;
    }
    for (ULONG32 i = 0; i < count && i < offsets.size(); ++i) {
        bool hidden = lines[i] == lmdHiddenLine || lines[i] == lmdHiddenLine2;
        // The first visible point whose document is known decides the method's source file; later
        // points do not change it. Hidden points are passed over.
        if (!hidden && int32_t(rec.w[2]) < 0) {
            std::wstring url = lmdDocumentUrl(pointDocs[i]);
            for (const DocDescr& d : docs)
                if (d.url == url) {
                    rec.w[2] = uint32_t(d.sourceFileX);
                    break;
                }
            if (int32_t(rec.w[2]) < 0 && dbkDebugEnabled)
                dbkOds("failed to find >%s< len %d", lmdUtf8(url.c_str()).c_str(), int(url.size()));
        }
        // Hidden points hold their document too: every one is given back.
        lmdRelease(pointDocs[i], "docVec[i]");
        if (hidden) continue;
        // Each visible point adds line, column and offset, in that order: three points with one
        // hidden give 6 values, which the type walk counts as 2 lines.
        rec.entries.push_back(lines[i]);
        rec.entries.push_back(columns[i]);
        rec.entries.push_back(offsets[i]);
    }
    lmdRelease(method, "iSymUMeth");
}

// Emptying the list also restarts the numbering at 0 for the next module's documents.
void LMDRdr::dropDocuments() {
    for (DocDescr& d : docs) {
        if (dbkDebugEnabled) dbkOds("DocDescr::~DocDescr() iDocUnk 0x%x %s", unsigned(uintptr_t(d.doc)), d.name);
        lmdRelease(d.doc, "iDoc");
    }
    docs.clear();
}

// Ends one module and leaves the dispenser, binder and mappings for the next. It can be called
// repeatedly, as released pointers are null and the list is empty.
void LMDRdr::close() {
    lmdRelease(iImport, "iImport");
    lmdRelease(iTables, "iTables");
    lmdRelease(symReader, "symReader");
    dropDocuments();
}
