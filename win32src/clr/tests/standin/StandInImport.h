// A module's metadata as the runtime's import interface answers it, read from the module's file.
// A method named in the stand-in log's failing set answers E_FAIL (StandInLog.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "MetadataTables.h"
#include "StubInterfaces.h"

struct StandInImport : StubIMetaDataImport2 {
    explicit StandInImport(const std::string& path);
    bool ok() const { return tables.ok(); }

    HRESULT STDMETHODCALLTYPE GetScopeProps(LPWSTR name, ULONG size, ULONG* length, GUID* mvid) override;
    HRESULT STDMETHODCALLTYPE GetTypeRefProps(mdTypeRef tr, mdToken* scope, LPWSTR name, ULONG size,
                                              ULONG* length) override;
    HRESULT STDMETHODCALLTYPE GetMemberRefProps(mdMemberRef mr, mdToken* parent, LPWSTR name, ULONG size, ULONG* length,
                                                PCCOR_SIGNATURE* sig, ULONG* sigSize) override;
    HRESULT STDMETHODCALLTYPE GetTypeDefProps(mdTypeDef td, LPWSTR name, ULONG size, ULONG* length, DWORD* flags,
                                              mdToken* extends) override;
    // Type definitions in table order without the module's global type, handed out in batches.
    HRESULT STDMETHODCALLTYPE EnumTypeDefs(HCORENUM* e, mdTypeDef* toks, ULONG max, ULONG* count) override;
    void STDMETHODCALLTYPE CloseEnum(HCORENUM e) override;
    HRESULT STDMETHODCALLTYPE GetNestedClassProps(mdTypeDef nested, mdTypeDef* enclosing) override;
    // A literal's constant from the file answers its length in characters for a string, else 0.
    HRESULT STDMETHODCALLTYPE GetFieldProps(mdFieldDef fd, mdTypeDef* cls, LPWSTR name, ULONG size, ULONG* length,
                                            DWORD* attrs, PCCOR_SIGNATURE* sig, ULONG* sigSize, DWORD* constType,
                                            const void** constValue, ULONG* constSize) override;
    // A type's methods, fields and properties, a method's parameters and a token's custom
    // attributes (of one constructor's type, or all for 0), in table order.
    HRESULT STDMETHODCALLTYPE EnumMethods(HCORENUM* e, mdTypeDef td, mdMethodDef* toks, ULONG max,
                                          ULONG* count) override;
    HRESULT STDMETHODCALLTYPE EnumFields(HCORENUM* e, mdTypeDef td, mdFieldDef* toks, ULONG max, ULONG* count) override;
    HRESULT STDMETHODCALLTYPE EnumParams(HCORENUM* e, mdMethodDef mb, mdToken* toks, ULONG max, ULONG* count) override;
    HRESULT STDMETHODCALLTYPE EnumProperties(HCORENUM* e, mdTypeDef td, mdToken* toks, ULONG max,
                                             ULONG* count) override;
    HRESULT STDMETHODCALLTYPE EnumCustomAttributes(HCORENUM* e, mdToken owner, mdToken type, mdToken* toks, ULONG max,
                                                   ULONG* count) override;
    HRESULT STDMETHODCALLTYPE GetMethodProps(mdMethodDef mb, mdTypeDef* cls, LPWSTR name, ULONG size, ULONG* length,
                                             DWORD* attrs, PCCOR_SIGNATURE* sig, ULONG* sigSize, ULONG* rva,
                                             DWORD* implFlags) override;
    HRESULT STDMETHODCALLTYPE GetPropertyProps(mdToken prop, mdTypeDef* cls, LPWSTR name, ULONG size, ULONG* length,
                                               DWORD* flags, PCCOR_SIGNATURE* sig, ULONG* sigSize, DWORD* defType,
                                               const void** defValue, ULONG* defSize, mdMethodDef* setter,
                                               mdMethodDef* getter, mdMethodDef* others, ULONG maxOthers,
                                               ULONG* nOthers) override;
    HRESULT STDMETHODCALLTYPE GetParamProps(mdToken pd, mdMethodDef* mb, ULONG* sequence, LPWSTR name, ULONG size,
                                            ULONG* length, DWORD* attrs, DWORD* constType, const void** constValue,
                                            ULONG* constSize) override;
    HRESULT STDMETHODCALLTYPE GetCustomAttributeProps(mdToken cv, mdToken* owner, mdToken* type, const void** blob,
                                                      ULONG* blobSize) override;
    HRESULT STDMETHODCALLTYPE GetSigFromToken(mdToken sigTok, PCCOR_SIGNATURE* sig, ULONG* sigSize) override;
    // The UTF-8 name of a type, field, method or parameter definition, kept as long as the import.
    HRESULT STDMETHODCALLTYPE GetNameFromToken(mdToken tok, const char** name) override;

    // A token of a type reference or definition ("Namespace.Name"), a field, method or member
    // reference by its table and name: the first row of that name; 0 when there is none.
    mdToken findToken(uint32_t table, const std::string& name) const;

    // Constants of literal fields a test gives: element type and bytes (the file's are not read).
    struct Constant {
        DWORD type;
        std::vector<uint8_t> bytes;
    };
    std::map<mdFieldDef, Constant> constants;
    // Parameters whose names a test took away (answered as nameless).
    std::vector<mdToken> namelessParams;
    // What a test makes the metadata say in place of the file's, as an inconsistent image would:
    // a method's attributes, a custom attribute's owner, a stand-alone signature's bytes.
    std::map<mdMethodDef, DWORD> methodAttrsGiven;
    std::map<mdToken, mdToken> attributeOwnersGiven;
    std::map<mdToken, std::vector<uint8_t>> sigsGiven;

    MetadataTables tables;
    std::map<mdToken, std::string> names;
    // Enumerations handed out and not yet closed.
    int openEnums = 0;
    // The largest batch a caller asked for.
    ULONG largestBatch = 0;
    // A module held in memory reports this identity instead of the file's.
    bool mvidGiven = false;
    GUID mvid = {};
};
