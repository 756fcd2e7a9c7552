#include "StandInImport.h"

#include <algorithm>
#include <cstring>

#include "StandInLog.h"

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

// Opens the enumeration with the tokens fill gives on the first call, then hands out the next batch.
template <class Fill>
HRESULT standInHandOut(StandInImport& import, HCORENUM* e, mdToken* toks, ULONG max, ULONG* count, Fill fill) {
    if (!e) return E_INVALIDARG;
    if (!*e) {
        auto* fresh = new StandInEnum;
        fill(fresh->tokens);
        *e = fresh;
        ++import.openEnums;
    }
    if (max > import.largestBatch) import.largestBatch = max;
    auto* en = static_cast<StandInEnum*>(*e);
    ULONG n = 0;
    while (n < max && en->next < en->tokens.size()) toks[n++] = en->tokens[en->next++];
    if (count) *count = n;
    return n ? S_OK : S_FALSE;
}

// The tokens of the rows a list column of the owner's row names.
void standInListTokens(const MetadataTables& tables, uint32_t table, uint32_t row, uint32_t column, uint32_t listed,
                       std::vector<mdToken>& out) {
    uint32_t first, end;
    tables.listRows(table, row, column, listed, first, end);
    for (uint32_t r = first; r < end; ++r) out.push_back((listed << 24) | r);
}

// Hands out the rows of listed that the owner's list column names (nothing for another token).
HRESULT standInEnumList(StandInImport& import, HCORENUM* e, mdToken owner, uint32_t table, uint32_t column,
                        uint32_t listed, mdToken* toks, ULONG max, ULONG* count) {
    return standInHandOut(import, e, toks, max, count, [&](std::vector<mdToken>& out) {
        uint32_t row;
        if (standInRowOf(import.tables, owner, table, row))
            standInListTokens(import.tables, table, row, column, listed, out);
    });
}

}  // namespace

StandInImport::StandInImport(const std::string& path) : StubIMetaDataImport2(IID_IMetaDataImport), tables(path) {
    iids.push_back(IID_IMetaDataImport2);
    others.push_back(this);
}

HRESULT StandInImport::GetScopeProps(LPWSTR name, ULONG size, ULONG* length, GUID* out) {
    if (standInFails("GetScopeProps")) return E_FAIL;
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
    if (standInFails("GetTypeRefProps")) return E_FAIL;
    uint32_t row;
    if (!standInRowOf(tables, tr, 0x01, row)) return E_INVALIDARG;
    if (scope) *scope = MetadataTables::resolutionScopeToken(tables.cell(0x01, row, 0));
    std::string ns = tables.string(tables.cell(0x01, row, 2));
    std::string n = tables.string(tables.cell(0x01, row, 1));
    return standInGiveText(ns.empty() ? n : ns + "." + n, name, size, length);
}

HRESULT StandInImport::GetMemberRefProps(mdMemberRef mr, mdToken* parent, LPWSTR name, ULONG size, ULONG* length,
                                         PCCOR_SIGNATURE* sig, ULONG* sigSize) {
    if (standInFails("GetMemberRefProps")) return E_FAIL;
    uint32_t row;
    if (!standInRowOf(tables, mr, 0x0A, row)) return E_INVALIDARG;
    if (parent) *parent = MetadataTables::memberRefParentToken(tables.cell(0x0A, row, 0));
    uint32_t n = 0;
    const uint8_t* s = tables.blob(tables.cell(0x0A, row, 2), n);
    if (sig) *sig = s;
    if (sigSize) *sigSize = n;
    return standInGiveText(tables.string(tables.cell(0x0A, row, 1)), name, size, length);
}

// The type's name with its namespace ("Namespace.Name"); the flags; the base type.
HRESULT StandInImport::GetTypeDefProps(mdTypeDef td, LPWSTR name, ULONG size, ULONG* length, DWORD* flags,
                                       mdToken* extends) {
    if (standInFails("GetTypeDefProps")) return E_FAIL;
    uint32_t row;
    if (!standInRowOf(tables, td, 0x02, row)) return E_INVALIDARG;
    if (flags) *flags = tables.cell(0x02, row, 0);
    if (extends) *extends = MetadataTables::typeDefOrRefToken(tables.cell(0x02, row, 3));
    std::string ns = tables.string(tables.cell(0x02, row, 2));
    std::string n = tables.string(tables.cell(0x02, row, 1));
    return standInGiveText(ns.empty() ? n : ns + "." + n, name, size, length);
}

HRESULT StandInImport::EnumTypeDefs(HCORENUM* e, mdTypeDef* toks, ULONG max, ULONG* count) {
    if (standInFails("EnumTypeDefs")) return E_FAIL;
    return standInHandOut(*this, e, toks, max, count, [this](std::vector<mdToken>& out) {
        for (uint32_t row = 2; row <= tables.rowCount(0x02); ++row) out.push_back(0x02000000 | row);
    });
}

HRESULT StandInImport::EnumMethods(HCORENUM* e, mdTypeDef td, mdMethodDef* toks, ULONG max, ULONG* count) {
    if (standInFails("EnumMethods")) return E_FAIL;
    return standInEnumList(*this, e, td, 0x02, 5, 0x06, toks, max, count);
}

HRESULT StandInImport::EnumFields(HCORENUM* e, mdTypeDef td, mdFieldDef* toks, ULONG max, ULONG* count) {
    if (standInFails("EnumFields")) return E_FAIL;
    return standInEnumList(*this, e, td, 0x02, 4, 0x04, toks, max, count);
}

HRESULT StandInImport::EnumParams(HCORENUM* e, mdMethodDef mb, mdToken* toks, ULONG max, ULONG* count) {
    if (standInFails("EnumParams")) return E_FAIL;
    return standInEnumList(*this, e, mb, 0x06, 5, 0x08, toks, max, count);
}

// The PropertyMap table: {type row, first property row}.
HRESULT StandInImport::EnumProperties(HCORENUM* e, mdTypeDef td, mdToken* toks, ULONG max, ULONG* count) {
    if (standInFails("EnumProperties")) return E_FAIL;
    return standInHandOut(*this, e, toks, max, count, [this, td](std::vector<mdToken>& out) {
        for (uint32_t row = 1; row <= tables.rowCount(0x15); ++row)
            if ((0x02000000 | tables.cell(0x15, row, 0)) == td) standInListTokens(tables, 0x15, row, 1, 0x17, out);
    });
}

HRESULT StandInImport::EnumCustomAttributes(HCORENUM* e, mdToken owner, mdToken type, mdToken* toks, ULONG max,
                                            ULONG* count) {
    if (standInFails("EnumCustomAttributes")) return E_FAIL;
    return standInHandOut(*this, e, toks, max, count, [this, owner, type](std::vector<mdToken>& out) {
        for (uint32_t row = 1; row <= tables.rowCount(0x0C); ++row) {
            if (MetadataTables::hasCustomAttributeToken(tables.cell(0x0C, row, 0)) != owner) continue;
            if (type && MetadataTables::customAttributeTypeToken(tables.cell(0x0C, row, 1)) != type) continue;
            out.push_back(0x0C000000 | row);
        }
    });
}

HRESULT StandInImport::GetMethodProps(mdMethodDef mb, mdTypeDef* cls, LPWSTR name, ULONG size, ULONG* length,
                                      DWORD* attrs, PCCOR_SIGNATURE* sig, ULONG* sigSize, ULONG* rva,
                                      DWORD* implFlags) {
    if (standInFails("GetMethodProps")) return E_FAIL;
    uint32_t row;
    if (!standInRowOf(tables, mb, 0x06, row)) return E_INVALIDARG;
    uint32_t owner = tables.listOwner(0x02, 5, 0x06, row);
    if (cls) *cls = owner ? 0x02000000 | owner : 0;
    if (rva) *rva = tables.cell(0x06, row, 0);
    if (implFlags) *implFlags = tables.cell(0x06, row, 1);
    if (attrs) *attrs = methodAttrsGiven.count(mb) ? methodAttrsGiven.at(mb) : tables.cell(0x06, row, 2);
    uint32_t n = 0;
    const uint8_t* s = tables.blob(tables.cell(0x06, row, 4), n);
    if (sig) *sig = s;
    if (sigSize) *sigSize = n;
    return standInGiveText(tables.string(tables.cell(0x06, row, 3)), name, size, length);
}

// Getter and setter from the MethodSemantics table: {semantics, method row, association}.
HRESULT StandInImport::GetPropertyProps(mdToken prop, mdTypeDef* cls, LPWSTR name, ULONG size, ULONG* length,
                                        DWORD* flags, PCCOR_SIGNATURE* sig, ULONG* sigSize, DWORD* defType,
                                        const void** defValue, ULONG* defSize, mdMethodDef* setter, mdMethodDef* getter,
                                        mdMethodDef*, ULONG, ULONG* nOthers) {
    if (standInFails("GetPropertyProps")) return E_FAIL;
    uint32_t row;
    if (!standInRowOf(tables, prop, 0x17, row)) return E_INVALIDARG;
    if (cls) {
        uint32_t map = tables.listOwner(0x15, 1, 0x17, row);
        *cls = map ? 0x02000000 | tables.cell(0x15, map, 0) : 0;
    }
    if (flags) *flags = tables.cell(0x17, row, 0);
    uint32_t n = 0;
    const uint8_t* s = tables.blob(tables.cell(0x17, row, 2), n);
    if (sig) *sig = s;
    if (sigSize) *sigSize = n;
    if (defType) *defType = 0;
    if (defValue) *defValue = nullptr;
    if (defSize) *defSize = 0;
    if (nOthers) *nOthers = 0;
    if (setter) *setter = 0;
    if (getter) *getter = 0;
    for (uint32_t r = 1; r <= tables.rowCount(0x18); ++r) {
        if (MetadataTables::hasSemanticsToken(tables.cell(0x18, r, 2)) != prop) continue;
        mdMethodDef method = 0x06000000 | tables.cell(0x18, r, 1);
        uint32_t semantics = tables.cell(0x18, r, 0);
        if ((semantics & 1) && setter) *setter = method;
        if ((semantics & 2) && getter) *getter = method;
    }
    return standInGiveText(tables.string(tables.cell(0x17, row, 1)), name, size, length);
}

HRESULT StandInImport::GetParamProps(mdToken pd, mdMethodDef* mb, ULONG* sequence, LPWSTR name, ULONG size,
                                     ULONG* length, DWORD* attrs, DWORD* constType, const void** constValue,
                                     ULONG* constSize) {
    if (standInFails("GetParamProps")) return E_FAIL;
    uint32_t row;
    if (!standInRowOf(tables, pd, 0x08, row)) return E_INVALIDARG;
    if (mb) {
        uint32_t owner = tables.listOwner(0x06, 5, 0x08, row);
        *mb = owner ? 0x06000000 | owner : 0;
    }
    if (attrs) *attrs = tables.cell(0x08, row, 0);
    if (sequence) *sequence = tables.cell(0x08, row, 1);
    if (constType) *constType = 0;
    if (constValue) *constValue = nullptr;
    if (constSize) *constSize = 0;
    bool nameless = std::find(namelessParams.begin(), namelessParams.end(), pd) != namelessParams.end();
    return standInGiveText(nameless ? "" : tables.string(tables.cell(0x08, row, 2)), name, size, length);
}

HRESULT StandInImport::GetCustomAttributeProps(mdToken cv, mdToken* owner, mdToken* type, const void** blob,
                                               ULONG* blobSize) {
    if (standInFails("GetCustomAttributeProps")) return E_FAIL;
    uint32_t row;
    if (!standInRowOf(tables, cv, 0x0C, row)) return E_INVALIDARG;
    if (owner)
        *owner = attributeOwnersGiven.count(cv) ? attributeOwnersGiven.at(cv)
                                                : MetadataTables::hasCustomAttributeToken(tables.cell(0x0C, row, 0));
    if (type) *type = MetadataTables::customAttributeTypeToken(tables.cell(0x0C, row, 1));
    uint32_t n = 0;
    const uint8_t* b = tables.blob(tables.cell(0x0C, row, 2), n);
    if (blob) *blob = b;
    if (blobSize) *blobSize = n;
    return S_OK;
}

HRESULT StandInImport::GetSigFromToken(mdToken sigTok, PCCOR_SIGNATURE* sig, ULONG* sigSize) {
    if (standInFails("GetSigFromToken")) return E_FAIL;
    uint32_t row;
    if (!standInRowOf(tables, sigTok, 0x11, row)) return E_INVALIDARG;
    uint32_t n = 0;
    const uint8_t* s = tables.blob(tables.cell(0x11, row, 0), n);
    if (auto given = sigsGiven.find(sigTok); given != sigsGiven.end()) {
        s = given->second.data();
        n = uint32_t(given->second.size());
    }
    if (sig) *sig = s;
    if (sigSize) *sigSize = n;
    return S_OK;
}

HRESULT StandInImport::GetNameFromToken(mdToken tok, const char** name) {
    if (standInFails("GetNameFromToken")) return E_FAIL;
    // The name column of each table that has names.
    uint32_t table = tokenTable(tok) >> 24, column, row;
    switch (table) {
        case 0x02:
        case 0x04: column = 1; break;
        case 0x06: column = 3; break;
        case 0x08: column = 2; break;
        default: return E_INVALIDARG;
    }
    if (!standInRowOf(tables, tok, table, row)) return E_INVALIDARG;
    bool nameless = std::find(namelessParams.begin(), namelessParams.end(), tok) != namelessParams.end();
    auto it = names.emplace(tok, nameless ? std::string() : tables.string(tables.cell(table, row, column))).first;
    *name = it->second.c_str();
    return S_OK;
}

void StandInImport::CloseEnum(HCORENUM e) {
    if (!e) return;
    delete static_cast<StandInEnum*>(e);
    --openEnums;
}

// The NestedClass table: {nested type row, enclosing type row}.
HRESULT StandInImport::GetNestedClassProps(mdTypeDef nested, mdTypeDef* enclosing) {
    if (standInFails("GetNestedClassProps")) return E_FAIL;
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
    if (standInFails("GetFieldProps")) return E_FAIL;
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
    // The Constant table: {type, padding, parent, value}.
    for (uint32_t r = 1; !given && r <= tables.rowCount(0x0B); ++r) {
        if (MetadataTables::hasConstantToken(tables.cell(0x0B, r, 2)) != fd) continue;
        uint32_t type = tables.cell(0x0B, r, 0), n = 0;
        const uint8_t* value = tables.blob(tables.cell(0x0B, r, 3), n);
        if (constType) *constType = type;
        if (constValue) *constValue = value;
        if (constSize) *constSize = type == 0x0E ? n / 2 : 0;
    }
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
