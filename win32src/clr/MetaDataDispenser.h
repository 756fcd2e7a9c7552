// The runtime's metadata dispenser, which opens a module file as a metadata scope, and the table
// interface of a scope, which describes the raw tables and heaps; every slot in slot order.
#pragma once

#include "ClrTypes.h"

#define CLR_SLOT(name, ...) virtual HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) = 0

struct IMetaDataDispenser : IUnknown {
    CLR_SLOT(DefineScope, REFCLSID, DWORD, REFIID, IUnknown**);
    CLR_SLOT(OpenScope, LPCWSTR scope, DWORD openFlags, REFIID iid, IUnknown** out);
    CLR_SLOT(OpenScopeOnMemory, const void*, ULONG, DWORD, REFIID, IUnknown**);
};

struct IMetaDataTables : IUnknown {
    CLR_SLOT(GetStringHeapSize, ULONG* size);
    CLR_SLOT(GetBlobHeapSize, ULONG* size);
    CLR_SLOT(GetGuidHeapSize, ULONG* size);
    CLR_SLOT(GetUserStringHeapSize, ULONG* size);
    CLR_SLOT(GetNumTables, ULONG* count);
    CLR_SLOT(GetTableIndex, ULONG token, ULONG* table);
    CLR_SLOT(GetTableInfo, ULONG table, ULONG* rowSize, ULONG* rows, ULONG* columns, ULONG* key, const char** name);
    CLR_SLOT(GetColumnInfo, ULONG table, ULONG column, ULONG* offset, ULONG* size, ULONG* type, const char** name);
    CLR_SLOT(GetCodedTokenInfo, ULONG, ULONG*, ULONG**, const char**);
    CLR_SLOT(GetRow, ULONG table, ULONG rid, void** row);
    CLR_SLOT(GetColumn, ULONG table, ULONG column, ULONG rid, ULONG* value);
    CLR_SLOT(GetString, ULONG index, const char** text);
    CLR_SLOT(GetBlob, ULONG, ULONG*, const void**);
    CLR_SLOT(GetGuid, ULONG, const GUID**);
    CLR_SLOT(GetUserString, ULONG, ULONG*, const void**);
    CLR_SLOT(GetNextString, ULONG, ULONG*);
    CLR_SLOT(GetNextBlob, ULONG, ULONG*);
    CLR_SLOT(GetNextGuid, ULONG, ULONG*);
    CLR_SLOT(GetNextUserString, ULONG, ULONG*);
};

#undef CLR_SLOT

// OpenScope's flag for reading.
constexpr DWORD ofRead = 0;

extern const CLSID CLSID_CorMetaDataDispenser;
extern const IID IID_IMetaDataDispenser;
extern const IID IID_IMetaDataTables;
