// Class and record helpers read from source: the types each kind may help, the ancestor helper
// and its helped class, the unit's helper list and the helper in force, and the member sections.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "class_types.h"
#include "compile_fixture.h"
#include "declaration_types.h"
#include "helper_interfaces.h"
#include "helper_types.h"
#include "helpers.h"
#include "method_lists.h"
#include "record_fixture.h"
#include "scanner.h"
#include "section_services.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class HelperTypeTest : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        savedSections = sectionServices;
        methodListServices = {};
        classTypeServices = {};
        InstallMethodLists();
        InstallClassTypeParsers();
        InstallHelperTypeParser();
        Resume(sys);
        TypeRecord* root = TypeOf("TObject");
        SetTypeSizeAndAlignment(root, StdType(kStdPointer)->size);
        root->st.cls.instanceSize = static_cast<std::uint32_t>(StdType(kStdPointer)->size);
        Symbol* base = DeclareType("TClassHelperBase", NewInstanceType(nullptr));
        SetAncestor(base->type, root);
        DeclareType("IInterface", NewInterfaceType(nullptr))->type->st.virtualCount = 3;
        Resume(main);
    }
    void TearDown() override {
        methodListServices = {};
        classTypeServices = {};
        sectionServices = savedSections;
        RecordTest::TearDown();
    }
    std::vector<std::string> SectionErrors(const std::string& text) {
        TearDown();
        SetUp();
        host.messages.clear();
        Section(text);
        return Errors();
    }
    static std::string HelpedName(TypeRecord* helper) {
        TypeRecord* t = helper ? helper->st.cls.extendedType : nullptr;
        return t && t->typeSym ? t->typeSym->name : "";
    }
    std::vector<std::string> MemberNames(TypeRecord* t) {
        std::vector<std::string> out;
        for (Symbol* m = t->st.members; m; m = m->next) out.push_back(m->name);
        return out;
    }

    SectionServices savedSections{};
};

TEST_F(HelperTypeTest, WhatEachKindOfHelperMayHelp) {
    struct Case {
        const char* source;
        std::vector<std::string> errors;
        const char* helped;  // the helped type's name; "" for the fresh record that stands for an error
    } cases[] = {
        {"TSet = set of Byte;\nTH = record helper for TSet end;", {}, "TSet"},
        {"TH = record helper for Integer end;", {}, "Integer"},
        {"TH = record helper for string end;", {}, ""},
        {"TRec = record A: Integer; end;\nTH = record helper for TRec end;", {}, "TRec"},
        {"TH = record helper for TObject end;", {"E2474 Record type required"}, ""},
        {"TH = class helper for TObject end;", {}, "TObject"},
        {"TRec = record A: Integer; end;\nTH = class helper for TRec end;", {"E2021 Class type required"}, "TObject"},
        {"TH = class helper for Integer end;", {"E2021 Class type required"}, "TObject"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SectionErrors(c.source), c.errors) << c.source;
        TypeRecord* h = TypeOf("TH");
        ASSERT_NE(h, nullptr) << c.source;
        EXPECT_EQ(h->form, kFormHelper) << c.source;
        ASSERT_NE(h->st.cls.extendedType, nullptr) << c.source;
        if (*c.helped) EXPECT_EQ(HelpedName(h), c.helped) << c.source;
        EXPECT_EQ(h->st.typeFlags & kTypeOpen, 0) << c.source;
    }
    // A string helper helps the string type itself, a failed record helper a fresh empty record.
    SectionErrors("TH = record helper for string end;");
    EXPECT_EQ(TypeOf("TH")->st.cls.extendedType->form, kFormUnicodeString);
    SectionErrors("TH = record helper for TObject end;");
    TypeRecord* fresh = TypeOf("TH")->st.cls.extendedType;
    EXPECT_EQ(fresh->form, kFormRecord);
    EXPECT_EQ(fresh->st.members, nullptr);
}

TEST_F(HelperTypeTest, AncestorHelpers) {
    const char* classes = "TA = class end;\nTB = class(TA) end;\nTC = class(TB) end;\nTOther = class end;\n";
    struct Case {
        const char* source;
        std::vector<std::string> errors;
        const char* helped;
    } cases[] = {
        {"HA = class helper for TA end;\nTH = class helper(HA) for TC end;", {}, "TC"},
        {"HA = class helper for TA end;\nTH = class helper(HA) for TA end;", {}, "TA"},
        {"HA = class helper for TA end;\nTH = class helper(HA) for TOther end;",
         {"E2294 A class helper that descends from 'HA' can only help classes that are descendents 'TA'"},
         "TObject"},
        {"TH = class helper(TA) for TA end;", {"E2022 Class helper type required"}, "TA"},
        {"TH = class helper(TH) for TA end;", {"E2086 Type 'TH' is not yet completely defined"}, "TA"},
        {"HA = class helper for TA end;\nTH = class helper(HA for TA end;",
         {"E2029 ')' expected but 'FOR' found"},
         "TA"},
    };
    for (const Case& c : cases) {
        std::string source = std::string(classes) + c.source;
        EXPECT_EQ(SectionErrors(source), c.errors) << c.source;
        TypeRecord* h = TypeOf("TH");
        ASSERT_NE(h, nullptr) << c.source;
        EXPECT_EQ(HelpedName(h), c.helped) << c.source;
    }
    // Without a usable ancestor helper the helper descends from TClassHelperBase.
    SectionErrors(std::string(classes) + "HA = class helper for TA end;\nTH = class helper(HA) for TB end;");
    EXPECT_EQ(TypeOf("TH")->st.ancestor, TypeOf("HA"));
    SectionErrors(std::string(classes) + "TH = record helper for Integer end;");
    ASSERT_NE(TypeOf("TH")->st.ancestor, nullptr);
    EXPECT_STREQ(TypeOf("TH")->st.ancestor->typeSym->name, "TClassHelperBase");
}

TEST_F(HelperTypeTest, HelpersJoinTheUnitsListAndTheNewestIsInForce) {
    Section("TA = class end;\nH1 = class helper for TA end;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* a = TypeOf("TA");
    EXPECT_EQ(HelperOf(a), TypeOf("H1"));
    // The first answer is cached in the type; the second helper must still be seen.
    Section("H2 = class helper for TA end;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(HelperOf(a), TypeOf("H2"));
    EXPECT_EQ(main->helpers, TypeOf("H2"));
    EXPECT_EQ(main->helpers->st.cls.nextHelper, TypeOf("H1"));
}

// A nested helper is known by its member name inside its own declaration.
TEST_F(HelperTypeTest, ANestedHelperNamesItself) {
    EXPECT_THAT(SectionErrors("TOuter = class type TH = class helper for TObject procedure P(A: TH); end; end;"),
                IsEmpty());
    Symbol* member = MemberOf(TypeOf("TOuter"), "TH");
    ASSERT_NE(member, nullptr);
    ASSERT_NE(member->type, nullptr);
    EXPECT_EQ(member->type->form, kFormHelper);
}

TEST_F(HelperTypeTest, MemberSections) {
    EXPECT_THAT(SectionErrors("TA = class end;\n"
                              "TH = class helper for TA\n"
                              "  procedure P;\n"
                              "private\n"
                              "  function F: Integer;\n"
                              "strict protected\n"
                              "  procedure Q;\n"
                              "public\n"
                              "  const C = 1;\n"
                              "  type TInner = Integer;\n"
                              "  class procedure S; static;\n"
                              "end;"),
                IsEmpty());
    TypeRecord* h = TypeOf("TH");
    EXPECT_THAT(MemberNames(h), ElementsAre("P", "F", "Q", "C", "TInner", "S"));
    EXPECT_EQ(MemberOf(h, "P")->memberFlags & 0x0F, kVisPublic);
    EXPECT_EQ(MemberOf(h, "F")->memberFlags & 0x0F, kVisPrivate);
    EXPECT_EQ(MemberOf(h, "Q")->memberFlags & 0x0F, kVisStrictProtected);

    struct Case {
        const char* source;
        std::vector<std::string> errors;
    } cases[] = {
        {"TH = record helper for Integer X: Integer; end;", {"E2599 Field definition not allowed in helper type"}},
        {"TH = record helper for Integer strict public procedure P; end;", {"E2375 PRIVATE or PROTECTED expected"}},
        {"TH = record helper for Integer automated procedure P; end;",
         {"E2599 Field definition not allowed in helper type"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SectionErrors(c.source), c.errors) << c.source;
}

TEST_F(HelperTypeTest, VirtualMethodsGiveTheHelperAHiddenInterface) {
    const char* const base = "TA = class end;\nTB = class end;\n";
    auto intfOf = [&](const char* helper) -> TypeRecord* {
        EXPECT_THAT(SectionErrors(std::string(base) + helper), IsEmpty()) << helper;
        TypeRecord* h = TypeOf("TH");
        return h ? static_cast<TypeRecord*>(h->st.cls.helperReserved) : nullptr;
    };
    EXPECT_EQ(intfOf("TH = class helper for TA procedure P; class procedure S; static; class procedure C; end;"),
              nullptr);

    TypeRecord* intf = intfOf("TH = class helper for TA procedure V(X: TA); virtual; procedure P; end;");
    ASSERT_NE(intf, nullptr);
    EXPECT_STREQ(intf->typeSym->name, "$1TH");
    EXPECT_TRUE(IsHelperIntfSym(intf->typeSym));
    EXPECT_THAT(MemberNames(intf), ElementsAre("V"));
    EXPECT_STREQ(intf->st.ancestor->typeSym->name, "IInterface");
    const std::uint8_t baseGuid[16] = {0x8A, 0xEE, 0x35, 0xD0, 0x9B, 0x5F, 0x9E, 0x46,
                                       0x87, 0x8F, 0x76, 0xF0, 0xE6, 0xF8, 0xD3, 0x4D};
    std::vector<std::uint8_t> guid(intf->st.intf.guid, intf->st.intf.guid + 16);
    EXPECT_EQ(std::vector<std::uint8_t>(guid.begin() + 4, guid.end()),
              std::vector<std::uint8_t>(baseGuid + 4, baseGuid + 16));
    EXPECT_NE(std::vector<std::uint8_t>(guid.begin(), guid.begin() + 4),
              std::vector<std::uint8_t>(baseGuid, baseGuid + 4));
    TypeRecord* h = TypeOf("TH");
    ASSERT_NE(h->st.interfaces, nullptr);
    EXPECT_EQ(h->st.interfaces->interfaceType, intf);

    // Another parameter type changes the first 32 bits and only them.
    TypeRecord* other = intfOf("TH = class helper for TA procedure V(X: TB); virtual; procedure P; end;");
    ASSERT_NE(other, nullptr);
    std::vector<std::uint8_t> otherGuid(other->st.intf.guid, other->st.intf.guid + 16);
    EXPECT_NE(std::vector<std::uint8_t>(otherGuid.begin(), otherGuid.begin() + 4),
              std::vector<std::uint8_t>(guid.begin(), guid.begin() + 4));
    EXPECT_EQ(std::vector<std::uint8_t>(otherGuid.begin() + 4, otherGuid.end()),
              std::vector<std::uint8_t>(guid.begin() + 4, guid.end()));
}

TEST(HelperVersions, NameVersionTakesTheBytesTwoAtATime) {
    EXPECT_EQ(NameVersion(""), 0u);
    EXPECT_EQ(NameVersion("A"), 0x41u);
    // "AB": 'B' + 0 * 289 + 'A' * 17; then "C": 'C' + v * 17.
    std::uint32_t ab = 0x42u + 0x41u * 17u;
    EXPECT_EQ(NameVersion("AB"), ab);
    EXPECT_EQ(NameVersion("ABC"), 0x43u + ab * 17u);
    EXPECT_NE(FoldHelperVersion(1, 2), FoldHelperVersion(1, 3));
}

}  // namespace
