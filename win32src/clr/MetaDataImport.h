// The runtime's metadata import interfaces, every slot in slot order (the slot order is checked
// against the cross compiler's own declaration by the tests). Parameters of slots this program
// never calls are left untyped.
#pragma once

#include "ClrTypes.h"

#define CLR_SLOT(name, ...) virtual HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) = 0

struct IMetaDataImport : IUnknown {
    virtual void STDMETHODCALLTYPE CloseEnum(HCORENUM e) = 0;
    CLR_SLOT(CountEnum, HCORENUM e, ULONG* count);
    CLR_SLOT(ResetEnum, HCORENUM e, ULONG pos);
    CLR_SLOT(EnumTypeDefs, HCORENUM*, mdTypeDef*, ULONG, ULONG*);
    CLR_SLOT(EnumInterfaceImpls, HCORENUM*, mdTypeDef, mdToken*, ULONG, ULONG*);
    CLR_SLOT(EnumTypeRefs, HCORENUM*, mdTypeRef*, ULONG, ULONG*);
    CLR_SLOT(FindTypeDefByName, LPCWSTR, mdToken, mdTypeDef*);
    CLR_SLOT(GetScopeProps, LPWSTR name, ULONG size, ULONG* length, GUID* mvid);
    CLR_SLOT(GetModuleFromScope, mdModule*);
    CLR_SLOT(GetTypeDefProps, mdTypeDef td, LPWSTR name, ULONG size, ULONG* length, DWORD* flags, mdToken* extends);
    CLR_SLOT(GetInterfaceImplProps, mdToken, mdTypeDef*, mdToken*);
    CLR_SLOT(GetTypeRefProps, mdTypeRef tr, mdToken* resolutionScope, LPWSTR name, ULONG size, ULONG* length);
    CLR_SLOT(ResolveTypeRef, mdTypeRef, REFIID, IUnknown**, mdTypeDef*);
    CLR_SLOT(EnumMembers, HCORENUM*, mdTypeDef, mdToken*, ULONG, ULONG*);
    CLR_SLOT(EnumMembersWithName, HCORENUM*, mdTypeDef, LPCWSTR, mdToken*, ULONG, ULONG*);
    CLR_SLOT(EnumMethods, HCORENUM*, mdTypeDef, mdMethodDef*, ULONG, ULONG*);
    CLR_SLOT(EnumMethodsWithName, HCORENUM*, mdTypeDef, LPCWSTR, mdMethodDef*, ULONG, ULONG*);
    CLR_SLOT(EnumFields, HCORENUM*, mdTypeDef, mdFieldDef*, ULONG, ULONG*);
    CLR_SLOT(EnumFieldsWithName, HCORENUM*, mdTypeDef, LPCWSTR, mdFieldDef*, ULONG, ULONG*);
    CLR_SLOT(EnumParams, HCORENUM*, mdMethodDef, mdToken*, ULONG, ULONG*);
    CLR_SLOT(EnumMemberRefs, HCORENUM*, mdToken, mdMemberRef*, ULONG, ULONG*);
    CLR_SLOT(EnumMethodImpls, HCORENUM*, mdTypeDef, mdToken*, mdToken*, ULONG, ULONG*);
    CLR_SLOT(EnumPermissionSets, HCORENUM*, mdToken, DWORD, mdToken*, ULONG, ULONG*);
    CLR_SLOT(FindMember, mdTypeDef, LPCWSTR, PCCOR_SIGNATURE, ULONG, mdToken*);
    CLR_SLOT(FindMethod, mdTypeDef, LPCWSTR, PCCOR_SIGNATURE, ULONG, mdMethodDef*);
    CLR_SLOT(FindField, mdTypeDef, LPCWSTR, PCCOR_SIGNATURE, ULONG, mdFieldDef*);
    CLR_SLOT(FindMemberRef, mdTypeRef, LPCWSTR, PCCOR_SIGNATURE, ULONG, mdMemberRef*);
    CLR_SLOT(GetMethodProps, mdMethodDef mb, mdTypeDef* cls, LPWSTR name, ULONG size, ULONG* length, DWORD* attrs,
             PCCOR_SIGNATURE* sig, ULONG* sigSize, ULONG* rva, DWORD* implFlags);
    CLR_SLOT(GetMemberRefProps, mdMemberRef mr, mdToken* parent, LPWSTR name, ULONG size, ULONG* length,
             PCCOR_SIGNATURE* sig, ULONG* sigSize);
    CLR_SLOT(EnumProperties, HCORENUM*, mdTypeDef, mdToken*, ULONG, ULONG*);
    CLR_SLOT(EnumEvents, HCORENUM*, mdTypeDef, mdToken*, ULONG, ULONG*);
    CLR_SLOT(GetEventProps, mdToken, mdTypeDef*, LPCWSTR, ULONG, ULONG*, DWORD*, mdToken*, mdMethodDef*, mdMethodDef*,
             mdMethodDef*, mdMethodDef*, ULONG, ULONG*);
    CLR_SLOT(EnumMethodSemantics, HCORENUM*, mdMethodDef, mdToken*, ULONG, ULONG*);
    CLR_SLOT(GetMethodSemantics, mdMethodDef, mdToken, DWORD*);
    CLR_SLOT(GetClassLayout, mdTypeDef, DWORD*, void*, ULONG, ULONG*, ULONG*);
    CLR_SLOT(GetFieldMarshal, mdToken, PCCOR_SIGNATURE*, ULONG*);
    CLR_SLOT(GetRVA, mdToken, ULONG*, DWORD*);
    CLR_SLOT(GetPermissionSetProps, mdToken, DWORD*, const void**, ULONG*);
    CLR_SLOT(GetSigFromToken, mdToken, PCCOR_SIGNATURE*, ULONG*);
    CLR_SLOT(GetModuleRefProps, mdToken, LPWSTR, ULONG, ULONG*);
    CLR_SLOT(EnumModuleRefs, HCORENUM*, mdToken*, ULONG, ULONG*);
    CLR_SLOT(GetTypeSpecFromToken, mdToken, PCCOR_SIGNATURE*, ULONG*);
    CLR_SLOT(GetNameFromToken, mdToken, const char**);
    CLR_SLOT(EnumUnresolvedMethods, HCORENUM*, mdToken*, ULONG, ULONG*);
    CLR_SLOT(GetUserString, mdToken, LPWSTR, ULONG, ULONG*);
    CLR_SLOT(GetPinvokeMap, mdToken, DWORD*, LPWSTR, ULONG, ULONG*, mdToken*);
    CLR_SLOT(EnumSignatures, HCORENUM*, mdToken*, ULONG, ULONG*);
    CLR_SLOT(EnumTypeSpecs, HCORENUM*, mdToken*, ULONG, ULONG*);
    CLR_SLOT(EnumUserStrings, HCORENUM*, mdToken*, ULONG, ULONG*);
    CLR_SLOT(GetParamForMethodIndex, mdMethodDef, ULONG, mdToken*);
    CLR_SLOT(EnumCustomAttributes, HCORENUM*, mdToken, mdToken, mdToken*, ULONG, ULONG*);
    CLR_SLOT(GetCustomAttributeProps, mdToken, mdToken*, mdToken*, const void**, ULONG*);
    CLR_SLOT(FindTypeRef, mdToken, LPCWSTR, mdTypeRef*);
    CLR_SLOT(GetMemberProps, mdToken, mdTypeDef*, LPWSTR, ULONG, ULONG*, DWORD*, PCCOR_SIGNATURE*, ULONG*, ULONG*,
             DWORD*, DWORD*, const void**, ULONG*);
    CLR_SLOT(GetFieldProps, mdFieldDef fd, mdTypeDef* cls, LPWSTR name, ULONG size, ULONG* length, DWORD* attrs,
             PCCOR_SIGNATURE* sig, ULONG* sigSize, DWORD* constType, const void** constValue, ULONG* constLength);
    CLR_SLOT(GetPropertyProps, mdToken prop, mdTypeDef* cls, LPWSTR name, ULONG size, ULONG* length, DWORD* flags,
             PCCOR_SIGNATURE* sig, ULONG* sigSize, DWORD* defType, const void** defValue, ULONG* defSize,
             mdMethodDef* setter, mdMethodDef* getter, mdMethodDef* others, ULONG maxOthers, ULONG* nOthers);
    CLR_SLOT(GetParamProps, mdToken, mdMethodDef*, ULONG*, LPWSTR, ULONG, ULONG*, DWORD*, DWORD*, const void**, ULONG*);
    CLR_SLOT(GetCustomAttributeByName, mdToken, LPCWSTR, const void**, ULONG*);
    virtual BOOL STDMETHODCALLTYPE IsValidToken(mdToken token) = 0;
    CLR_SLOT(GetNestedClassProps, mdTypeDef nested, mdTypeDef* enclosing);
    CLR_SLOT(GetNativeCallConvFromSig, const void*, ULONG, ULONG*);
    CLR_SLOT(IsGlobal, mdToken, int*);
};

struct IMetaDataImport2 : IMetaDataImport {
    CLR_SLOT(EnumGenericParams, HCORENUM*, mdToken, mdToken*, ULONG, ULONG*);
    CLR_SLOT(GetGenericParamProps, mdToken, ULONG*, DWORD*, mdToken*, DWORD*, LPWSTR, ULONG, ULONG*);
    CLR_SLOT(GetMethodSpecProps, mdToken, mdToken*, PCCOR_SIGNATURE*, ULONG*);
    CLR_SLOT(EnumGenericParamConstraints, HCORENUM*, mdToken, mdToken*, ULONG, ULONG*);
    CLR_SLOT(GetGenericParamConstraintProps, mdToken, mdToken*, mdToken*);
    CLR_SLOT(GetPEKind, DWORD*, DWORD*);
    CLR_SLOT(GetVersionString, LPWSTR, DWORD, DWORD*);
    CLR_SLOT(EnumMethodSpecs, HCORENUM*, mdToken, mdToken*, ULONG, ULONG*);
};

#undef CLR_SLOT

extern const IID IID_IMetaDataImport;
extern const IID IID_IMetaDataImport2;
