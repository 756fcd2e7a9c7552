#include "StandInDispenser.h"

HRESULT StandInTables::GetStringHeapSize(ULONG* size) {
    uint32_t n = 0;
    tables.stringHeap(n);
    *size = n;
    return S_OK;
}

HRESULT StandInTables::GetNumTables(ULONG* count) {
    *count = 0x2D;  // Module to GenericParamConstraint
    return S_OK;
}

HRESULT StandInTables::GetTableInfo(ULONG table, ULONG* rowSize, ULONG* rows, ULONG* columns, ULONG* key,
                                    const char** name) {
    if (table >= 0x2D) return E_INVALIDARG;
    if (rowSize) *rowSize = tables.rowBytes(table);
    if (rows) *rows = tables.rowCount(table);
    if (columns) *columns = tables.columnCount(table);
    if (key) *key = 0;
    if (name) *name = "";
    return S_OK;
}

HRESULT StandInTables::GetColumnInfo(ULONG table, ULONG column, ULONG* offset, ULONG* size, ULONG* type,
                                     const char** name) {
    if (table >= 0x2D || column >= tables.columnCount(table)) return E_INVALIDARG;
    if (offset) *offset = tables.columnOffset(table, column);
    if (size) *size = tables.columnWidth(table, column);
    if (type) *type = 0;
    if (name) *name = "";
    return S_OK;
}

HRESULT StandInTables::GetRow(ULONG table, ULONG rid, void** row) {
    const uint8_t* first = tables.firstRow(table);
    if (!first || rid == 0 || rid > tables.rowCount(table)) return E_INVALIDARG;
    *row = const_cast<uint8_t*>(first + size_t(tables.rowBytes(table)) * (rid - 1));
    return S_OK;
}

HRESULT StandInTables::GetColumn(ULONG table, ULONG column, ULONG rid, ULONG* value) {
    if (rid == 0 || rid > tables.rowCount(table) || column >= tables.columnCount(table)) return E_INVALIDARG;
    *value = tables.cell(table, rid, column);
    return S_OK;
}

HRESULT StandInTables::GetString(ULONG index, const char** text) {
    uint32_t size = 0;
    const char* heap = tables.stringHeap(size);
    if (!heap || index >= size) return E_INVALIDARG;
    *text = heap + index;
    return S_OK;
}

HRESULT StandInDispenser::OpenScope(LPCWSTR path, DWORD, REFIID iid, IUnknown** out) {
    *out = nullptr;
    int n = WideCharToMultiByte(CP_UTF8, 0, path ? path : L"", -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(n > 0 ? n : 1), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, path ? path : L"", -1, utf8.data(), n, nullptr, nullptr);
    utf8.resize(utf8.size() - 1);
    // Scopes no caller holds any longer go: a caller opening many keeps memory flat.
    std::erase_if(scopes, [](const auto& s) { return s->import.refs <= 1 && s->tables.refs <= 1; });
    auto scope = std::make_unique<StandInScope>(utf8);
    if (!scope->import.ok()) return E_FAIL;
    HRESULT hr = scope->import.QueryInterface(iid, reinterpret_cast<void**>(out));
    if (SUCCEEDED(hr)) scopes.push_back(std::move(scope));
    return hr;
}
