// The symbol reader interfaces of the runtime's symbol store, in slot order, up to the last slot
// this program calls.
#pragma once

#include <objidl.h>

#include "ClrTypes.h"

struct ISymUnmanagedDocument;
struct ISymUnmanagedMethod;
struct ISymUnmanagedReader;
struct ISymUnmanagedScope;
struct ISymUnmanagedVariable;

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
    CLR_SLOT(GetMethod, mdMethodDef method, ISymUnmanagedMethod** out);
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

struct ISymUnmanagedMethod : IUnknown {
    CLR_SLOT(GetToken, mdMethodDef*);
    CLR_SLOT(GetSequencePointCount, ULONG32* count);
    CLR_SLOT(GetRootScope, ISymUnmanagedScope** scope);
    CLR_SLOT(GetScopeFromOffset, ULONG32, ISymUnmanagedScope**);
    CLR_SLOT(GetOffset, ISymUnmanagedDocument*, ULONG32, ULONG32, ULONG32*);
    CLR_SLOT(GetRanges, ISymUnmanagedDocument*, ULONG32, ULONG32, ULONG32, ULONG32*, ULONG32*);
    CLR_SLOT(GetParameters, ULONG32, ULONG32*, ISymUnmanagedVariable**);
    CLR_SLOT(GetNamespace, IUnknown**);
    CLR_SLOT(GetSourceStartEnd, ISymUnmanagedDocument**, ULONG32*, ULONG32*, BOOL*);
    CLR_SLOT(GetSequencePoints, ULONG32 size, ULONG32* count, ULONG32* offsets, ISymUnmanagedDocument** documents,
             ULONG32* lines, ULONG32* columns, ULONG32* endLines, ULONG32* endColumns);
};

struct ISymUnmanagedScope : IUnknown {
    CLR_SLOT(GetMethod, ISymUnmanagedMethod**);
    CLR_SLOT(GetParent, ISymUnmanagedScope**);
    CLR_SLOT(GetChildren, ULONG32 size, ULONG32* count, ISymUnmanagedScope** children);
    CLR_SLOT(GetStartOffset, ULONG32* offset);
    CLR_SLOT(GetEndOffset, ULONG32* offset);
    CLR_SLOT(GetLocalCount, ULONG32* count);
    CLR_SLOT(GetLocals, ULONG32 size, ULONG32* count, ISymUnmanagedVariable** locals);
};

struct ISymUnmanagedVariable : IUnknown {
    CLR_SLOT(GetName, ULONG32 size, ULONG32* length, WCHAR* name);
    CLR_SLOT(GetAttributes, ULONG32*);
    CLR_SLOT(GetSignature, ULONG32 size, ULONG32* length, BYTE* sig);
    CLR_SLOT(GetAddressKind, ULONG32*);
    CLR_SLOT(GetAddressField1, ULONG32* value);
};

#undef CLR_SLOT

extern const IID IID_ISymUnmanagedBinder;
extern const IID IID_ISymUnmanagedBinder2;
extern const IID IID_ISymUnmanagedDocument;
// The binder's classes: the newer one (whose binder offers ISymUnmanagedBinder2), then the first.
extern const CLSID CLSID_CorSymBinder_SxS;
extern const CLSID CLSID_CorSymBinder;
