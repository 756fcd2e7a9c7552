// The runtime's metadata dispenser as the stand-in plays it: a scope opened on a module file is the
// file's own tables behind the import interface (StandInImport) and the table interface, which
// describes the tables, their rows in the file's bytes and the string heap. A scope is kept while
// a caller holds it (counts tell what callers hold), at the latest until the next scope is opened.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FakeCom.h"
#include "MetaDataDispenser.h"
#include "StandInImport.h"

struct StandInTables : FakeCom<IMetaDataTables> {
    explicit StandInTables(const MetadataTables& t) : FakeCom<IMetaDataTables>(IID_IMetaDataTables), tables(t) {}
    HRESULT STDMETHODCALLTYPE GetStringHeapSize(ULONG* size) override;
    HRESULT STDMETHODCALLTYPE GetBlobHeapSize(ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGuidHeapSize(ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUserStringHeapSize(ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNumTables(ULONG* count) override;
    HRESULT STDMETHODCALLTYPE GetTableIndex(ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTableInfo(ULONG table, ULONG* rowSize, ULONG* rows, ULONG* columns, ULONG* key,
                                           const char** name) override;
    HRESULT STDMETHODCALLTYPE GetColumnInfo(ULONG table, ULONG column, ULONG* offset, ULONG* size, ULONG* type,
                                            const char** name) override;
    HRESULT STDMETHODCALLTYPE GetCodedTokenInfo(ULONG, ULONG*, ULONG**, const char**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRow(ULONG table, ULONG rid, void** row) override;
    HRESULT STDMETHODCALLTYPE GetColumn(ULONG table, ULONG column, ULONG rid, ULONG* value) override;
    HRESULT STDMETHODCALLTYPE GetString(ULONG index, const char** text) override;
    HRESULT STDMETHODCALLTYPE GetBlob(ULONG, ULONG*, const void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGuid(ULONG, const GUID**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUserString(ULONG, ULONG*, const void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNextString(ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNextBlob(ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNextGuid(ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNextUserString(ULONG, ULONG*) override { return E_NOTIMPL; }
    const MetadataTables& tables;
};

struct StandInScope {
    explicit StandInScope(const std::string& path) : import(path), tables(import.tables) {
        import.offer(IID_IMetaDataTables, &tables);
    }
    StandInImport import;
    StandInTables tables;
};

struct StandInDispenser : FakeCom<IMetaDataDispenser> {
    StandInDispenser() : FakeCom<IMetaDataDispenser>(IID_IMetaDataDispenser) {}
    HRESULT STDMETHODCALLTYPE DefineScope(REFCLSID, DWORD, REFIID, IUnknown**) override { return E_NOTIMPL; }
    // A file without managed metadata is refused.
    HRESULT STDMETHODCALLTYPE OpenScope(LPCWSTR path, DWORD flags, REFIID iid, IUnknown** out) override;
    HRESULT STDMETHODCALLTYPE OpenScopeOnMemory(const void*, ULONG, DWORD, REFIID, IUnknown**) override {
        return E_NOTIMPL;
    }
    std::vector<std::unique_ptr<StandInScope>> scopes;
};
