#include "StandInImport.h"

#include <cstring>

namespace {

// Copies the text as the runtime does: the length with its terminator always, the text cut to the
// buffer.
HRESULT standInGiveText(const std::string& utf8, LPWSTR buf, ULONG size, ULONG* length) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (length) *length = ULONG(n);
    if (buf && size) {
        std::wstring w(size_t(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, w.data(), n);
        size_t copy = size < ULONG(n) ? size - 1 : size_t(n) - 1;
        std::memcpy(buf, w.c_str(), copy * sizeof(WCHAR));
        buf[copy] = 0;
    }
    return S_OK;
}

bool standInRowOf(const MetadataTables& tables, mdToken token, uint32_t table, uint32_t& row) {
    row = token & 0xFFFFFF;
    return tokenTable(token) == table << 24 && row != 0 && row <= tables.rowCount(table);
}

struct StandInEnum {
    std::vector<mdToken> tokens;
    size_t next = 0;
};

}  // namespace

StandInImport::StandInImport(const std::string& path) : StubIMetaDataImport2(IID_IMetaDataImport), tables(path) {
    iids.push_back(IID_IMetaDataImport2);
    others.push_back(this);
}

HRESULT StandInImport::GetScopeProps(LPWSTR name, ULONG size, ULONG* length, GUID* out) {
    if (mvidGiven && !tables.ok()) {
        if (out) *out = mvid;
        return standInGiveText("", name, size, length);
    }
    if (!tables.ok() || tables.rowCount(0) == 0) return E_FAIL;
    if (out) {
        uint8_t bytes[16] = {};
        if (!mvidGiven) tables.guid(tables.cell(0, 1, 2), bytes);
        std::memcpy(out, mvidGiven ? static_cast<const void*>(&mvid) : bytes, 16);
    }
    return standInGiveText(tables.string(tables.cell(0, 1, 1)), name, size, length);
}

HRESULT StandInImport::GetTypeRefProps(mdTypeRef tr, mdToken* scope, LPWSTR name, ULONG size, ULONG* length) {
    uint32_t row;
    if (!standInRowOf(tables, tr, 0x01, row)) return E_INVALIDARG;
    if (scope) *scope = MetadataTables::resolutionScopeToken(tables.cell(0x01, row, 0));
    std::string ns = tables.string(tables.cell(0x01, row, 2));
    std::string n = tables.string(tables.cell(0x01, row, 1));
    return standInGiveText(ns.empty() ? n : ns + "." + n, name, size, length);
}

HRESULT StandInImport::GetMemberRefProps(mdMemberRef mr, mdToken* parent, LPWSTR name, ULONG size, ULONG* length,
                                         PCCOR_SIGNATURE* sig, ULONG* sigSize) {
    uint32_t row;
    if (!standInRowOf(tables, mr, 0x0A, row)) return E_INVALIDARG;
    if (parent) *parent = MetadataTables::memberRefParentToken(tables.cell(0x0A, row, 0));
    uint32_t n = 0;
    const uint8_t* s = tables.blob(tables.cell(0x0A, row, 2), n);
    if (sig) *sig = s;
    if (sigSize) *sigSize = n;
    return standInGiveText(tables.string(tables.cell(0x0A, row, 1)), name, size, length);
}

// The type's name with its namespace ("Namespace.Name"); the flags; no base type.
HRESULT StandInImport::GetTypeDefProps(mdTypeDef td, LPWSTR name, ULONG size, ULONG* length, DWORD* flags,
                                       mdToken* extends) {
    uint32_t row;
    if (!standInRowOf(tables, td, 0x02, row)) return E_INVALIDARG;
    if (flags) *flags = tables.cell(0x02, row, 0);
    if (extends) *extends = 0;
    std::string ns = tables.string(tables.cell(0x02, row, 2));
    std::string n = tables.string(tables.cell(0x02, row, 1));
    return standInGiveText(ns.empty() ? n : ns + "." + n, name, size, length);
}

HRESULT StandInImport::EnumTypeDefs(HCORENUM* e, mdTypeDef* toks, ULONG max, ULONG* count) {
    if (!e) return E_INVALIDARG;
    if (!*e) {
        auto* fresh = new StandInEnum;
        for (uint32_t row = 2; row <= tables.rowCount(0x02); ++row) fresh->tokens.push_back(0x02000000 | row);
        *e = fresh;
        ++openEnums;
    }
    if (max > largestBatch) largestBatch = max;
    auto* en = static_cast<StandInEnum*>(*e);
    ULONG n = 0;
    while (n < max && en->next < en->tokens.size()) toks[n++] = en->tokens[en->next++];
    if (count) *count = n;
    return n ? S_OK : S_FALSE;
}

void StandInImport::CloseEnum(HCORENUM e) {
    if (!e) return;
    delete static_cast<StandInEnum*>(e);
    --openEnums;
}

// The NestedClass table: {nested type row, enclosing type row}.
HRESULT StandInImport::GetNestedClassProps(mdTypeDef nested, mdTypeDef* enclosing) {
    for (uint32_t row = 1; row <= tables.rowCount(0x29); ++row)
        if ((0x02000000 | tables.cell(0x29, row, 0)) == nested) {
            if (enclosing) *enclosing = 0x02000000 | tables.cell(0x29, row, 1);
            return S_OK;
        }
    return E_FAIL;  // not nested
}

HRESULT StandInImport::GetFieldProps(mdFieldDef fd, mdTypeDef* cls, LPWSTR name, ULONG size, ULONG* length,
                                     DWORD* attrs, PCCOR_SIGNATURE* sig, ULONG* sigSize, DWORD* constType,
                                     const void** constValue, ULONG* constSize) {
    uint32_t row;
    if (!standInRowOf(tables, fd, 0x04, row)) return E_INVALIDARG;
    if (cls) *cls = tables.fieldOwner(row);
    if (attrs) *attrs = tables.cell(0x04, row, 0);
    uint32_t n = 0;
    const uint8_t* s = tables.blob(tables.cell(0x04, row, 2), n);
    if (sig) *sig = s;
    if (sigSize) *sigSize = n;
    auto c = constants.find(fd);
    bool given = c != constants.end();
    if (constType) *constType = given ? c->second.type : 0;
    if (constValue) *constValue = given && !c->second.bytes.empty() ? c->second.bytes.data() : nullptr;
    if (constSize) *constSize = given ? ULONG(c->second.bytes.size()) : 0;
    return standInGiveText(tables.string(tables.cell(0x04, row, 1)), name, size, length);
}

mdToken StandInImport::findToken(uint32_t table, const std::string& name) const {
    // The name column of each named table, and for types the namespace column (0: none).
    uint32_t nameColumn, nsColumn = 0;
    switch (table) {
        case 0x01:  // TypeRef
        case 0x02:  // TypeDef
            nameColumn = 1;
            nsColumn = 2;
            break;
        case 0x04:  // Field
        case 0x0A:  // MemberRef
            nameColumn = 1;
            break;
        case 0x06:  // MethodDef
            nameColumn = 3;
            break;
        default: return 0;
    }
    for (uint32_t row = 1; row <= tables.rowCount(table); ++row) {
        std::string n = tables.string(tables.cell(table, row, nameColumn));
        if (nsColumn) {
            std::string ns = tables.string(tables.cell(table, row, nsColumn));
            if (!ns.empty()) n = ns + "." + n;
        }
        if (n == name) return (table << 24) | row;
    }
    return 0;
}
