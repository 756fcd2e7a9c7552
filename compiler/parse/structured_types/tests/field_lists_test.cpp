// Field lists and variant parts: offsets under the alignment switches and packing, [Align] and
// [Unsafe] fields, redeclarations, class variables, and case branches that overlay one another
// with their labels checked against the tag type.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "attributes.h"
#include "directive_words.h"
#include "expression_services.h"
#include "field_lists.h"
#include "hint_directives.h"
#include "members.h"
#include "name_hash.h"
#include "record_fixture.h"
#include "type_layout.h"
#include "record_services.h"
#include "scanner.h"
#include "section_services.h"
#include "symbol.h"
#include "type_records.h"
#include "variant_parts.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Runs FieldList on bare text, which lets a test pick the type, ancestor, visibility and symbol
// kind itself. Tests that need whole declarations go through Section instead.
class FieldListTest : public RecordTest {
protected:
    // Reads a field list of type from text, with the running offset at zero.
    std::int32_t Fields(const std::string& text, TypeRecord* type, TypeRecord* ancestor, std::uint8_t memberFlags,
                        std::uint8_t kind = kSymField) {
        std::int32_t offset = 0;
        // Zero is the expected outcome of the guarded run; any other value fails the calling test
        // before its own checks are reached.
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      // Only instance fields advance a running offset. For class and thread
                      // variables a null pointer goes in, so the value returned below stays 0 for
                      // them.
                      FieldList(type, kind == kSymField ? &offset : nullptr, ancestor, memberFlags, kind, 2);
                  }),
                  0);
        return offset;
    }
};

// Each field goes to the next multiple of the smaller of its own alignment and the switch, and the
// record's size is rounded up the same way. With $A8, A and B take bytes 0 and 1, D moves to 4 and
// the size is 8; packed, D follows at 2 and the size is 6.
TEST_F(FieldListTest, FieldsLieAtTheirAlignmentUnderEachSwitch) {
    struct Case {
        const char* source;
        int align;
        const char* field;
        std::int64_t offset;
        std::int32_t size;
    } cases[] = {
        {"R = record A, B: Byte; D: Integer; end;", 8, "D", 4, 8},
        {"R = packed record A, B: Byte; D: Integer; end;", 8, "D", 2, 6},
        {"R = record A: Byte; B: Int64; end;", 8, "B", 8, 16},
        {"R = record A: Byte; B: Int64; end;", 16, "B", 8, 16},
        {"R = record A: Byte; B: Int64; end;", 4, "B", 4, 12},
        {"R = record A: Byte; B: Int64; end;", 2, "B", 2, 10},
        {"R = record A: Byte; B: Int64; end;", 1, "B", 1, 9},
        {"R = packed record A: Byte; B: Int64; end;", 8, "B", 1, 9},
        {"R = record A: Byte; B: Word; C: Double; D: Byte; end;", 8, "C", 8, 24},
        // A record nested in a packed one is not packed itself.
        {"R = packed record A: Byte; N: record B: Byte; C: Integer end; end;", 8, "N", 1, 9},
    };
    // Int64 at $A16 still lies at 8, since the switch only lowers a type's own alignment. In the
    // Double case A is at 0, B at 2, C at 8 and D at 16, so 17 bytes round up to 24.
    for (const Case& c : cases) {
        SetUp();
        host.messages.clear();
        // The switch has to be set before the source is read, because offsets are assigned while
        // the fields are parsed.
        SetAlign(c.align);
        Section(c.source);
        EXPECT_THAT(Errors(), IsEmpty()) << c.source;
        EXPECT_EQ(Offset("R", c.field), c.offset) << c.source << " $A" << c.align;
        EXPECT_EQ(TypeOf("R")->size, c.size) << c.source << " $A" << c.align;
        TearDown();
    }
}

// One expected layout. offsets[i] belongs to the i-th field, align is the switch value to compile
// under, and alignment is the record's resulting alignment in bytes.
struct NativeLayout {
    int align;
    const char* fields;
    std::vector<std::int64_t> offsets;
    std::int32_t size;
    std::int32_t alignment;
};
// The rows are included as text inside the initializer, so each must be a braced list in the
// member order of NativeLayout: align, fields, offsets, size, alignment.
const NativeLayout kNativeLayouts[] = {
#include "record_layouts.inc"
};

TEST_F(FieldListTest, RandomRecordsLieAsTheNativeCompilerPacksThem) {
    for (const NativeLayout& n : kNativeLayouts) {
        SetUp();
        host.messages.clear();
        SetAlign(n.align);
        std::string source = std::string("R = record ") + n.fields + " end;";
        Section(source);
        EXPECT_THAT(Errors(), IsEmpty()) << source;
        // Fields are looked up by a name built from the index, so the rows have to call them F0,
        // F1, F2 and so on, in the order of their offsets.
        for (std::size_t i = 0; i < n.offsets.size(); ++i) {
            std::string field = "F";
            field += std::to_string(i);
            EXPECT_EQ(Offset("R", field.c_str()), n.offsets[i]) << source << " $A" << n.align << " " << field;
        }
        TypeRecord* r = TypeOf("R");
        EXPECT_EQ(r->size, n.size) << source << " $A" << n.align;
        // The low four bits of align hold a power of two rather than a byte count: 3 there means 1
        // << 3, an alignment of 8 bytes.
        EXPECT_EQ(1 << (r->align & 0x0F), n.alignment) << source << " $A" << n.align;
        TearDown();
    }
}

// [Align(n)] stands in as the value a name maps to.
std::int32_t AlignAttribute(Symbol* sym) { return std::string(sym->name) == "Wide" ? 16 : 0; }

// With $A1 nothing else would leave a gap, so the jump to 16 comes from the attribute alone. Wide
// fills bytes 16 to 19 in R, and B follows directly at 20. In P even a Byte in a packed record
// moves to 16.
TEST_F(FieldListTest, AnAlignAttributeOverridesTheSwitchAndPacking) {
    // The callback answers 16 for a field named Wide and 0 for other names; 0 leaves the field to
    // the normal rules, as B shows.
    typeLayoutServices.alignAttributeValue = AlignAttribute;
    SetAlign(1);
    Section("R = record A: Byte; Wide: Integer; B: Byte; end; P = packed record A: Byte; Wide: Byte; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(Offset("R", "Wide"), 16);
    EXPECT_EQ(Offset("R", "B"), 20);
    EXPECT_EQ(Offset("P", "Wide"), 16);
}

TEST_F(FieldListTest, NamesOfAGroupShareTheTypeAndTheHints) {
    Section("R = record A, B: Word deprecated; C: Byte; end;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* r = TypeOf("R");
    std::vector<std::string> names;
    // Members are linked in declaration order, so walking next gives A, B, C, and the names of one
    // group are separate symbols.
    for (Symbol* m = r->st.members; m; m = m->next) names.push_back(m->name);
    EXPECT_THAT(names, ElementsAre("A", "B", "C"));
    for (const char* name : {"A", "B"}) {
        Symbol* m = MemberOf(r, name);
        EXPECT_EQ(m->kind, kSymField);
        // This compares pointers: both names refer to the one Word type record, not to copies of
        // it.
        EXPECT_EQ(m->type, TypeOf("Word"));
        EXPECT_EQ(m->memberFlags, kVisPublic);
        // The hint is written once, after the type, yet has to reach each name of the group. The
        // check on C below shows that it ends with that declaration.
        EXPECT_TRUE(TestSymFlagsEx(m, kHintDeprecated)) << name;
    }
    EXPECT_FALSE(TestSymFlagsEx(MemberOf(r, "C"), kHintDeprecated));
}

// The whole error list is compared, so a follow-on message fails a case just as a missing one
// does. After the stray 5 in "A, 5, B" the parser must pick up again without complaining about B
// or C. A number where a field should start ends the list, which is why END is expected there.
TEST_F(FieldListTest, FaultsOfFieldDeclarations) {
    struct Case {
        const char* source;
        std::vector<std::string> errors;
    } cases[] = {
        {"R = record A: Integer; A: Byte; end;", {"E2004 Identifier redeclared: 'A'"}},
        {"R = record A, A: Byte; end;", {"E2004 Identifier redeclared: 'A'"}},
        {"R = record A; B: Byte; end;", {"E2029 ',' or ':' expected but ';' found"}},
        {"R = record A B: Byte; end;", {"E2029 ',' or ':' expected but identifier 'B' found"}},
        {"R = record A, 5, B: Byte; C: Byte; end;", {"E2029 Identifier expected but number found"}},
        {"R = record A: Byte; 5: Byte; end;", {"E2029 'END' expected but number found"}},
        {"R = record Self: R; end;", {"E2086 Type 'R' is not yet completely defined"}},
    };
    for (const Case& c : cases) {
        SetUp();
        host.messages.clear();
        Section(c.source);
        EXPECT_EQ(Errors(), c.errors) << c.source;
        // The list recovers: the section goes on after the record.
        TearDown();
    }
}

TEST_F(FieldListTest, ANameTheAncestorHasIsARedeclaration) {
    TypeRecord* base = Class("TBase", TypeOf("TObject"));
    // The ancestor's member is placed directly, without parsing. Only the ancestor argument passed
    // to Fields below leads the check to it.
    Member(base, kSymField, "Shared");
    TypeRecord* derived = Class("TDerived", base);
    Fields("Own: Integer; Shared: Byte; end", derived, base, kVisPublic);
    EXPECT_THAT(Errors(), ElementsAre("E2004 Identifier redeclared: 'Shared'"));
    EXPECT_NE(MemberOf(derived, "Own"), nullptr);
    // The list stops at END without consuming it; the caller has to read past that token.
    EXPECT_EQ(::token.code, tEnd);
}

// Published fields must be of class or interface type, so Count is reported and Link passes. In an
// automated section even a class-typed field is refused.
TEST_F(FieldListTest, PublishedAndAutomatedSections) {
    TypeRecord* owner = Class("TOwner", TypeOf("TObject"));
    Fields("Count: Integer; Link: TObject; end", owner, nullptr, kVisPublished);
    EXPECT_THAT(Errors(), ElementsAre("E2217 Published field 'Count' not a class or interface type"));
    host.messages.clear();
    Fields("Auto: TObject; end", owner, nullptr, kVisAutomated);
    EXPECT_THAT(Errors(), ElementsAre("E2175 Field definition not allowed in OLE automation section"));
    // The refused field is still declared, but as private instead of automated, so later uses of
    // the name find a member.
    EXPECT_EQ(MemberOf(owner, "Auto")->memberFlags, kVisPrivate);
}

// A class variable is two symbols: the member in the class, and a storage symbol whose address the
// member keeps in value. For a class variable their kinds differ, while a thread variable uses the
// same kind for both.
TEST_F(FieldListTest, ClassVariablesGetStorageAndTakeNoRoom) {
    TypeRecord* owner = Class("TOwner", TypeOf("TObject"));
    Fields("Count, Total: Integer; end", owner, nullptr, kVisPublic | kMemberClass, kSymClassVar);
    Fields("PerThread: Int64; end", owner, nullptr, kVisPrivate | kMemberClass, kSymThreadVar);
    EXPECT_THAT(Errors(), IsEmpty());
    struct Case {
        const char* name;
        std::uint8_t memberKind;
        std::uint8_t storageKind;
    } cases[] = {{"Count", kSymClassVar, kSymClassVarStorage},
                 {"Total", kSymClassVar, kSymClassVarStorage},
                 {"PerThread", kSymThreadVar, kSymThreadVar}};
    for (const Case& c : cases) {
        Symbol* m = MemberOf(owner, c.name);
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_EQ(m->kind, c.memberKind);
        auto* storage = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value));
        ASSERT_NE(storage, nullptr) << c.name;
        EXPECT_EQ(storage->kind, c.storageKind);
        EXPECT_EQ(storage->type, m->type);
        EXPECT_EQ(storage->flags, 2);
        // The link must also work backwards: given only the storage symbol, the class has to yield
        // the member that owns it.
        EXPECT_EQ(FindStaticFieldFromVar(owner, storage), m);
    }
}

// A takes $7FFFFFF1 bytes, so B aligned to 8 starts at $7FFFFFF8 and would end at $80000000, one
// past the largest signed 32-bit value. The error is given once although C follows, and no
// wrapped, negative number may be stored.
TEST_F(FieldListTest, DataPast2GBIsReportedAndNoOffsetIsNegative) {
    Section("R = record A: array[0..$7FFFFFF0] of Byte; B: Int64; C: Byte; end;");
    EXPECT_THAT(Errors(), ElementsAre("E2100 Data type too large: exceeds 2 GB"));
    EXPECT_GE(Offset("R", "B"), 0);
    EXPECT_GE(Offset("R", "C"), 0);
    EXPECT_GE(TypeOf("R")->size, 0);
}

TEST_F(FieldListTest, VariantBranchesStartTogetherAndTheLongestSizesTheRecord) {
    Section(
        "R = record A: Byte; case Tag: Byte of 0: (X: Int64); 1, 2: (Y: Word; Z: Word) end;\n"
        "S = record case Integer of 0: (P: Integer); 1: (Q: Integer; Q2: Byte) end;");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(Offset("R", "A"), 0);
    // The tag is placed like a field; the branches all start at the variant part's alignment.
    EXPECT_EQ(Offset("R", "Tag"), 1);
    // The part starts at 8 because X needs that alignment, and the Word branch starts there too
    // although 2 would do for it. X ends at 16, Z at 12, so the longer branch gives the size of
    // 16.
    EXPECT_EQ(Offset("R", "X"), 8);
    EXPECT_EQ(Offset("R", "Y"), 8);
    EXPECT_EQ(Offset("R", "Z"), 10);
    EXPECT_EQ(TypeOf("R")->size, 16);
    EXPECT_EQ(Offset("S", "P"), 0);
    EXPECT_EQ(Offset("S", "Q"), 0);
    // A tag without a name takes no room, so both branches start at 0. Q2 lies at 4 and ends at 5,
    // which rounds up to 8.
    EXPECT_EQ(TypeOf("S")->size, 8);

    // Labels newest first; each selects its branch and knows where the branch's fields are.
    TypeRecord* r = TypeOf("R");
    std::vector<int> values;
    for (VariantLabel* l = RecordLabels(r); l; l = l->next) values.push_back(l->value);
    EXPECT_THAT(values, ElementsAre(2, 1, 0));
    VariantLabel* two = RecordLabels(r);
    EXPECT_EQ(two->tagField, MemberOf(r, "Tag"));
    // Labels written before one colon share a single variant. Label 2 is first in the list, and
    // the next entry, label 1, points to the same branch.
    EXPECT_EQ(two->variant, two->next->variant);
    EXPECT_EQ(two->fieldCount, 2);
    ASSERT_NE(two->membersBefore, nullptr);
    // membersBefore is the member just ahead of the branch, so the branch's own fields begin at
    // its next and run for fieldCount entries.
    EXPECT_STREQ(two->membersBefore->next->name, "Y");
    EXPECT_EQ(two->next->next->fieldCount, 1);
    // Variants are listed newest first as well: the Y and Z branch ends at 12, and the older X
    // branch at 16.
    EXPECT_EQ(RecordVariants(r)->endOffset, 12);
    EXPECT_EQ(RecordVariants(r)->next->endOffset, 16);
    EXPECT_EQ(RecordLabels(TypeOf("S"))->tagField, nullptr);
}

// A is at 0, and the outer part starts at 2 because of the Word inside. B takes byte 2, the inner
// part starts at 4, and X fills 4 to 5. The outer branch has to take over the inner end of 6, or
// the record would come out too small.
TEST_F(FieldListTest, ANestedVariantPartSizesItsOuterBranch) {
    Section("R = record case A: Byte of 0: (case B: Byte of 1: (X: Word)) end;");
    EXPECT_THAT(Errors(), IsEmpty());
    TypeRecord* r = TypeOf("R");
    EXPECT_EQ(Offset("R", "B"), 2);
    EXPECT_EQ(Offset("R", "X"), 4);
    VariantPart* outer = RecordVariants(r);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->endOffset, 6);
    ASSERT_NE(outer->nestedVariants, nullptr);
    EXPECT_EQ(outer->nestedVariants->endOffset, 6);
    // The nested part has its own labels: 1 is not the outer part's.
    EXPECT_EQ(RecordLabels(r)->value, 0);
    EXPECT_EQ(RecordLabels(r)->next, nullptr);
    EXPECT_EQ(outer->nestedLabels->value, 1);
    EXPECT_EQ(r->size, 6);
}

TEST_F(FieldListTest, FaultsOfVariantParts) {
    struct Case {
        const char* source;
        std::vector<std::string> errors;
    } cases[] = {
        {"R = record case Integer of 1, 1: (X: Byte) end;", {"E2027 Duplicate tag value"}},
        {"R = record case Integer of 1: (X: Byte); 1: (Y: Byte) end;", {"E2027 Duplicate tag value"}},
        {"R = record case Byte of 300: (X: Byte) end;", {"E1012 Constant expression violates subrange bounds"}},
        {"R = record case Integer of $100000000: (X: Byte) end;",
         {"E1012 Constant expression violates subrange bounds"}},
        // A nested part's labels are checked only among themselves.
        {"R = record case Byte of 1: (case Byte of 1: (X: Byte)) end;", {}},
        {"R = record case Integer of 0: (S: string) end;",
         {"E2154 Type 'UnicodeString' needs finalization - not allowed in variant record"}},
        {"R = record case Integer of 0: (S: array[0..1] of string) end;",
         {"E2154 Type 'UnicodeString' needs finalization - not allowed in variant record"}},
        {"R = record S: string; case Integer of 0: (I: Integer) end;", {}},
        {"R = record case Integer 0: (X: Byte) end;", {"E2029 'OF' expected but number found"}},
    };
    // Labels must be unique across the whole part, not just within one branch, and must fit the
    // tag type: 300 exceeds Byte and $100000000 exceeds 32 bits. Strings are refused in a branch,
    // also as array elements, but not in the fixed fields ahead of it.
    for (const Case& c : cases) {
        SetUp();
        host.messages.clear();
        Section(c.source);
        EXPECT_EQ(Errors(), c.errors) << c.source;
        // Even after an error R stays a type of its own, so later uses of the name do not produce
        // further errors.
        EXPECT_NE(TypeOf("R"), errorType) << c.source;
        TearDown();
    }
}

// [Unsafe] stands in as any bracketed list: pending until a declaration takes it.
bool unsafePending = false;

TEST_F(FieldListTest, AnUnsafeFieldMayNeedFinalizationInAVariant) {
    sectionServices.parseCustomAttributes = [] {
        while (::token.code != tRBracket) Scan();
        Scan();
        unsafePending = true;
    };
    // A nonzero copy leaves the attribute pending so that another name of the group can take it
    // too; zero uses it up. That is how S and T both get the flag while U in the next branch does
    // not.
    sectionServices.attachPendingAttributes = [](Symbol* sym, int copy) {
        if (unsafePending) SetSymFlagsEx(sym, kSymExUnsafe);
        if (!copy) unsafePending = false;
    };
    Section("R = record case Integer of 0: ([Unsafe] S, T: string); 1: (U: string) end;");
    // Exactly one message is expected, for U. S and T are strings as well, but the flag lifts the
    // finalization rule for them.
    EXPECT_THAT(Errors(), ElementsAre(StartsWith("E2154 ")));
    TypeRecord* r = TypeOf("R");
    EXPECT_TRUE(TestSymFlagsEx(MemberOf(r, "S"), kSymExUnsafe));
    EXPECT_TRUE(TestSymFlagsEx(MemberOf(r, "T"), kSymExUnsafe));
    EXPECT_FALSE(TestSymFlagsEx(MemberOf(r, "U"), kSymExUnsafe));
}

TEST_F(FieldListTest, ATypeParameterInAVariantNeedsTheRecordConstraint) {
    TypeRecord* paramType = NewGenericParamType(nullptr, nullptr, nullptr);
    paramType->size = 4;
    // The parameter needs a symbol for its name to appear in the message, and a size so that the
    // array of T can be laid out.
    paramType->typeSym = DeclareType("T", paramType);
    TypeRecord* r = Record("TVariant");
    struct Case {
        std::uint32_t constraints;
        std::vector<std::string> errors;
    } cases[] = {
        {0,
         {"E2569 Type parameter 'T' may need finalization - not allowed in variant record.  Consider using RECORD "
          "constraint"}},
        {0x04,
         {"E2569 Type parameter 'T' may need finalization - not allowed in variant record.  Consider using "
          "RECORD constraint"}},
        {0x08, {}},
    };
    // Static storage lets the lambda below read the value without capturing it, and each case sets
    // it before parsing.
    static std::uint32_t constraints;
    expressionServices.constraintFlags = [](TypeRecord*) { return constraints; };
    for (const Case& c : cases) {
        host.messages.clear();
        constraints = c.constraints;
        // Fields enters the list directly and not through a variant part, so the flag is raised by
        // hand and lowered again for the next case.
        ++inVariantRecordFlag;
        // All cases add to the same record r, so the names must differ: X0, X4 and X8. A repeated
        // name would add a redeclaration error to the expected list.
        std::string text = "X";
        text += std::to_string(c.constraints) + ": array[0..1] of T; end";
        Fields(text, r, nullptr, kVisPublic);
        --inVariantRecordFlag;
        EXPECT_EQ(Errors(), c.errors) << c.constraints;
    }
    expressionServices.constraintFlags = nullptr;
    // Outside a variant part nothing is asked.
    host.messages.clear();
    Fields("Y: T; end", r, nullptr, kVisPublic);
    EXPECT_THAT(Errors(), IsEmpty());
}

// Nothing but the unknown name is reported: the branch is still read to its end, and T after the
// record is declared normally.
TEST_F(FieldListTest, ATagGivenByItsTypeMustBeAType) {
    Section("R = record case Missing of 0: (X: Byte) end; T = Byte;");
    EXPECT_THAT(Errors(), ElementsAre("E2003 Undeclared identifier: 'Missing'"));
    EXPECT_EQ(TypeOf("T")->size, 1);
}

}  // namespace
