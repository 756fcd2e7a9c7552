// The metadata interfaces keep the cross compiler's slot order and interface ids: each slot of
// ours is compared with the slot of the same name in the compiler's own declaration.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "MetaDataDispenser.h"
#include "MetaDataImport.h"

// The compiler's declaration, kept apart; the ids it defines get names of their own.
#define INITGUID
#define IID_IMetaDataImport theirIID_IMetaDataImport
#define IID_IMetaDataImport2 theirIID_IMetaDataImport2
#define IID_IMetaDataDispenser theirIID_IMetaDataDispenser
#define IID_IMetaDataTables theirIID_IMetaDataTables
#define CLSID_CorMetaDataDispenser theirCLSID_CorMetaDataDispenser
namespace theirs {
#include <cor.h>
}
#undef IID_IMetaDataImport
#undef IID_IMetaDataImport2
#undef IID_IMetaDataDispenser
#undef IID_IMetaDataTables
#undef CLSID_CorMetaDataDispenser
#undef INITGUID

namespace {

// The slot a pointer to a virtual member names: the compiler keeps one plus the slot's byte offset.
template <class M>
long slotOfMember(M member) {
    struct Raw {
        uintptr_t ptr;
        ptrdiff_t adj;
    } raw;
    static_assert(sizeof(M) == sizeof(Raw));
    std::memcpy(&raw, &member, sizeof raw);
    return (raw.ptr & 1) ? long((raw.ptr - 1) / sizeof(void*)) : -1;
}

struct SlotPair {
    const char* name;
    long ours, theirs;
};

#define SLOT_PAIR(intf, method) \
    SlotPair { #method, slotOfMember(&::intf::method), slotOfMember(&theirs::intf::method) }

TEST(MetaDataSlots, EverySlotMatchesTheCompilersDeclaration) {
    const SlotPair pairs[] = {
        SLOT_PAIR(IMetaDataImport, CloseEnum),
        SLOT_PAIR(IMetaDataImport, CountEnum),
        SLOT_PAIR(IMetaDataImport, ResetEnum),
        SLOT_PAIR(IMetaDataImport, EnumTypeDefs),
        SLOT_PAIR(IMetaDataImport, EnumInterfaceImpls),
        SLOT_PAIR(IMetaDataImport, EnumTypeRefs),
        SLOT_PAIR(IMetaDataImport, FindTypeDefByName),
        SLOT_PAIR(IMetaDataImport, GetScopeProps),
        SLOT_PAIR(IMetaDataImport, GetModuleFromScope),
        SLOT_PAIR(IMetaDataImport, GetTypeDefProps),
        SLOT_PAIR(IMetaDataImport, GetInterfaceImplProps),
        SLOT_PAIR(IMetaDataImport, GetTypeRefProps),
        SLOT_PAIR(IMetaDataImport, ResolveTypeRef),
        SLOT_PAIR(IMetaDataImport, EnumMembers),
        SLOT_PAIR(IMetaDataImport, EnumMembersWithName),
        SLOT_PAIR(IMetaDataImport, EnumMethods),
        SLOT_PAIR(IMetaDataImport, EnumMethodsWithName),
        SLOT_PAIR(IMetaDataImport, EnumFields),
        SLOT_PAIR(IMetaDataImport, EnumFieldsWithName),
        SLOT_PAIR(IMetaDataImport, EnumParams),
        SLOT_PAIR(IMetaDataImport, EnumMemberRefs),
        SLOT_PAIR(IMetaDataImport, EnumMethodImpls),
        SLOT_PAIR(IMetaDataImport, EnumPermissionSets),
        SLOT_PAIR(IMetaDataImport, FindMember),
        SLOT_PAIR(IMetaDataImport, FindMethod),
        SLOT_PAIR(IMetaDataImport, FindField),
        SLOT_PAIR(IMetaDataImport, FindMemberRef),
        SLOT_PAIR(IMetaDataImport, GetMethodProps),
        SLOT_PAIR(IMetaDataImport, GetMemberRefProps),
        SLOT_PAIR(IMetaDataImport, EnumProperties),
        SLOT_PAIR(IMetaDataImport, EnumEvents),
        SLOT_PAIR(IMetaDataImport, GetEventProps),
        SLOT_PAIR(IMetaDataImport, EnumMethodSemantics),
        SLOT_PAIR(IMetaDataImport, GetMethodSemantics),
        SLOT_PAIR(IMetaDataImport, GetClassLayout),
        SLOT_PAIR(IMetaDataImport, GetFieldMarshal),
        SLOT_PAIR(IMetaDataImport, GetRVA),
        SLOT_PAIR(IMetaDataImport, GetPermissionSetProps),
        SLOT_PAIR(IMetaDataImport, GetSigFromToken),
        SLOT_PAIR(IMetaDataImport, GetModuleRefProps),
        SLOT_PAIR(IMetaDataImport, EnumModuleRefs),
        SLOT_PAIR(IMetaDataImport, GetTypeSpecFromToken),
        SLOT_PAIR(IMetaDataImport, GetNameFromToken),
        SLOT_PAIR(IMetaDataImport, EnumUnresolvedMethods),
        SLOT_PAIR(IMetaDataImport, GetUserString),
        SLOT_PAIR(IMetaDataImport, GetPinvokeMap),
        SLOT_PAIR(IMetaDataImport, EnumSignatures),
        SLOT_PAIR(IMetaDataImport, EnumTypeSpecs),
        SLOT_PAIR(IMetaDataImport, EnumUserStrings),
        SLOT_PAIR(IMetaDataImport, GetParamForMethodIndex),
        SLOT_PAIR(IMetaDataImport, EnumCustomAttributes),
        SLOT_PAIR(IMetaDataImport, GetCustomAttributeProps),
        SLOT_PAIR(IMetaDataImport, FindTypeRef),
        SLOT_PAIR(IMetaDataImport, GetMemberProps),
        SLOT_PAIR(IMetaDataImport, GetFieldProps),
        SLOT_PAIR(IMetaDataImport, GetPropertyProps),
        SLOT_PAIR(IMetaDataImport, GetParamProps),
        SLOT_PAIR(IMetaDataImport, GetCustomAttributeByName),
        SLOT_PAIR(IMetaDataImport, IsValidToken),
        SLOT_PAIR(IMetaDataImport, GetNestedClassProps),
        SLOT_PAIR(IMetaDataImport, GetNativeCallConvFromSig),
        SLOT_PAIR(IMetaDataImport, IsGlobal),
        SLOT_PAIR(IMetaDataImport2, EnumGenericParams),
        SLOT_PAIR(IMetaDataImport2, GetGenericParamProps),
        SLOT_PAIR(IMetaDataImport2, GetMethodSpecProps),
        SLOT_PAIR(IMetaDataImport2, EnumGenericParamConstraints),
        SLOT_PAIR(IMetaDataImport2, GetGenericParamConstraintProps),
        SLOT_PAIR(IMetaDataImport2, GetPEKind),
        SLOT_PAIR(IMetaDataImport2, GetVersionString),
        SLOT_PAIR(IMetaDataImport2, EnumMethodSpecs),
    };
    long last = 2;  // after the three slots of IUnknown
    for (const SlotPair& p : pairs) {
        EXPECT_EQ(p.ours, p.theirs) << p.name;
        EXPECT_EQ(p.ours, last + 1) << p.name;
        last = p.ours;
    }
}

// The dispenser and the table interface, each after IUnknown's three slots.
TEST(MetaDataSlots, DispenserAndTableSlotsMatchTheCompilersDeclaration) {
    const std::vector<std::vector<SlotPair>> interfaces = {
        {SLOT_PAIR(IMetaDataDispenser, DefineScope), SLOT_PAIR(IMetaDataDispenser, OpenScope),
         SLOT_PAIR(IMetaDataDispenser, OpenScopeOnMemory)},
        {SLOT_PAIR(IMetaDataTables, GetStringHeapSize), SLOT_PAIR(IMetaDataTables, GetBlobHeapSize),
         SLOT_PAIR(IMetaDataTables, GetGuidHeapSize), SLOT_PAIR(IMetaDataTables, GetUserStringHeapSize),
         SLOT_PAIR(IMetaDataTables, GetNumTables), SLOT_PAIR(IMetaDataTables, GetTableIndex),
         SLOT_PAIR(IMetaDataTables, GetTableInfo), SLOT_PAIR(IMetaDataTables, GetColumnInfo),
         SLOT_PAIR(IMetaDataTables, GetCodedTokenInfo), SLOT_PAIR(IMetaDataTables, GetRow),
         SLOT_PAIR(IMetaDataTables, GetColumn), SLOT_PAIR(IMetaDataTables, GetString),
         SLOT_PAIR(IMetaDataTables, GetBlob), SLOT_PAIR(IMetaDataTables, GetGuid),
         SLOT_PAIR(IMetaDataTables, GetUserString), SLOT_PAIR(IMetaDataTables, GetNextString),
         SLOT_PAIR(IMetaDataTables, GetNextBlob), SLOT_PAIR(IMetaDataTables, GetNextGuid),
         SLOT_PAIR(IMetaDataTables, GetNextUserString)}};
    for (const auto& pairs : interfaces) {
        long last = 2;
        for (const SlotPair& p : pairs) {
            EXPECT_EQ(p.ours, p.theirs) << p.name;
            EXPECT_EQ(p.ours, last + 1) << p.name;
            last = p.ours;
        }
    }
}

#undef SLOT_PAIR

TEST(MetaDataSlots, InterfaceIdsMatchTheCompilers) {
    EXPECT_EQ(std::memcmp(&IID_IMetaDataImport, &theirs::theirIID_IMetaDataImport, sizeof(IID)), 0);
    EXPECT_EQ(std::memcmp(&IID_IMetaDataImport2, &theirs::theirIID_IMetaDataImport2, sizeof(IID)), 0);
    EXPECT_EQ(std::memcmp(&IID_IMetaDataDispenser, &theirs::theirIID_IMetaDataDispenser, sizeof(IID)), 0);
    EXPECT_EQ(std::memcmp(&IID_IMetaDataTables, &theirs::theirIID_IMetaDataTables, sizeof(IID)), 0);
    EXPECT_EQ(std::memcmp(&CLSID_CorMetaDataDispenser, &theirs::theirCLSID_CorMetaDataDispenser, sizeof(IID)), 0);
}

}  // namespace
