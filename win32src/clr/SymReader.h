// The symbol reader interfaces of the runtime's symbol store, in slot order, up to the last slot
// this program calls.
#pragma once

#include <objidl.h>

#include "ClrTypes.h"

struct ISymUnmanagedDocument;
struct ISymUnmanagedReader;

#define CLR_SLOT(name, ...) virtual HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) = 0

struct ISymUnmanagedBinder : IUnknown {
    CLR_SLOT(GetReaderForFile, IUnknown* importer, const WCHAR* fileName, const WCHAR* searchPath,
             ISymUnmanagedReader** reader);
    CLR_SLOT(GetReaderFromStream, IUnknown*, IStream*, ISymUnmanagedReader**);
};

struct ISymUnmanagedBinder2 : ISymUnmanagedBinder {
    CLR_SLOT(GetReaderForFile2, IUnknown* importer, const WCHAR* fileName, const WCHAR* searchPath,
             ULONG32 searchPolicy, ISymUnmanagedReader** reader);
};

struct ISymUnmanagedDocument : IUnknown {
    CLR_SLOT(GetURL, ULONG32 size, ULONG32* length, WCHAR* url);
};

struct ISymUnmanagedReader : IUnknown {
    CLR_SLOT(GetDocument, WCHAR*, GUID, GUID, GUID, ISymUnmanagedDocument**);
    CLR_SLOT(GetDocuments, ULONG32 size, ULONG32* count, ISymUnmanagedDocument** documents);
    CLR_SLOT(GetUserEntryPoint, mdMethodDef*);
    CLR_SLOT(GetMethod, mdMethodDef, IUnknown**);
    CLR_SLOT(GetMethodByVersion, mdMethodDef, int, IUnknown**);
    CLR_SLOT(GetVariables, mdToken, ULONG32, ULONG32*, IUnknown**);
    CLR_SLOT(GetGlobalVariables, ULONG32, ULONG32*, IUnknown**);
    CLR_SLOT(GetMethodFromDocumentPosition, ISymUnmanagedDocument*, ULONG32, ULONG32, IUnknown**);
    CLR_SLOT(GetSymAttribute, mdToken, WCHAR*, ULONG32, ULONG32*, BYTE*);
    CLR_SLOT(GetNamespaces, ULONG32, ULONG32*, IUnknown**);
    CLR_SLOT(Initialize, IUnknown* importer, const WCHAR* fileName, const WCHAR* searchPath, IStream* stream);
    CLR_SLOT(UpdateSymbolStore, const WCHAR*, IStream*);
    CLR_SLOT(ReplaceSymbolStore, const WCHAR*, IStream*);
    CLR_SLOT(GetSymbolStoreFileName, ULONG32 size, ULONG32* length, WCHAR* name);
};

#undef CLR_SLOT

extern const IID IID_ISymUnmanagedBinder;
extern const IID IID_ISymUnmanagedBinder2;
// The binder's classes: the newer one (whose binder offers ISymUnmanagedBinder2), then the first.
extern const CLSID CLSID_CorSymBinder_SxS;
extern const CLSID CLSID_CorSymBinder;
