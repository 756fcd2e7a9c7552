// Member references through a unit file: a member of a generic instance kept as the instance's type
// symbol and field number and found again on first use; field number 0 and numbers past the members.

#include "member_refs.h"

#include <gtest/gtest.h>

#include <string>

#include "attributes.h"
#include "members.h"
#include "portable_body_fixture.h"
#include "symbol.h"
#include "type_records.h"
#include "unit_coder.h"

namespace {

class MemberRefTest : public PortableBodyTest {
protected:
    // Writes the reference through the attribute coder and reads it back.
    MemberRef RoundTrip(const MemberRef& ref, std::uint32_t* symbolIndex = nullptr,
                        std::uint32_t* fieldNumber = nullptr) {
        PortableBody body{};
        body.declRef = ref;
        body.version = kPortableBodyVersion;
        BodyFileImage file;
        file.Write(&body);
        PortableBody* back = file.Read("Main.xqu");
        // The reference is the last item of the image: its two numbers end the bytes.
        AttrCursor c;
        AttrReaderInit(&c, file.bytes.data(), static_cast<std::int32_t>(file.bytes.size()), "Main.xqu");
        c.pos = static_cast<std::int32_t>(file.bytes.size()) - 2;
        std::uint32_t index = AttrRdUnSigned(&c);
        std::uint32_t number = AttrRdUnSigned(&c);
        if (symbolIndex) *symbolIndex = index;
        if (fieldNumber) *fieldNumber = number;
        lastImage = file;
        return back->declRef;
    }
    BodyFileImage lastImage;
};

TEST_F(MemberRefTest, AMemberOfAGenericInstanceIsItsTypeSymbolAndFieldNumber) {
    Resume(other);
    Symbol* field = Member(box, kSymField, "Value");
    field->type = t->type;
    Symbol* put = Member(box, kSymMethod, "Put");
    ResumeMain();
    TypeRecord* instance = nullptr;
    TypeRecord* concrete = Instance(box, {System("Integer")}, &instance);
    ASSERT_NE(concrete, nullptr);
    Symbol* member = MemberNamed(concrete, "Put");
    ASSERT_NE(member, nullptr);
    // The clone names the instance as its container, not the generic.
    ASSERT_EQ(GetContainerType(member), concrete);

    MemberRef ref;
    SetMemberRefSym(&ref, member);
    Symbol* written;
    std::uint32_t number;
    GetMemberRefParams(&ref, &written, &number);
    EXPECT_EQ(written, concrete->typeSym);
    EXPECT_EQ(number, GetFldNum(concrete, member));
    EXPECT_NE(number, 0u);
    EXPECT_EQ(number, GetFldNum(box, put));

    std::uint32_t index = 0, stored = 0;
    MemberRef back = RoundTrip(ref, &index, &stored);
    ASSERT_GE(index, 1u);
    EXPECT_EQ(lastImage.symbols[index - 1], concrete->typeSym);
    EXPECT_EQ(stored, number);
    EXPECT_EQ(back.state, kMemberRefUnresolved);
    EXPECT_EQ(back.symbol, concrete->typeSym);
    // The first use finds the member and keeps it.
    EXPECT_EQ(GetMemberRefSym(&back), member);
    EXPECT_EQ(back.state, kMemberRefResolved);
    EXPECT_EQ(back.symbol, member);
    EXPECT_EQ(back.fieldNumber, number);
}

TEST_F(MemberRefTest, ASymbolOutsideAnyTypeIsKeptAsItselfWithNumberZero) {
    Symbol* routine = DeclareRoutine("Plain", false);
    MemberRef ref;
    SetMemberRefSym(&ref, routine);
    std::uint32_t stored = 99;
    MemberRef back = RoundTrip(ref, nullptr, &stored);
    EXPECT_EQ(stored, 0u);
    EXPECT_EQ(back.state, kMemberRefUnresolved);
    // Resolved without any lookup: a routine symbol has no members to look in.
    EXPECT_EQ(GetMemberRefSym(&back), routine);
    // A null reference stays null.
    MemberRef none;
    SetMemberRefSym(&none, nullptr);
    MemberRef noneBack = RoundTrip(none);
    EXPECT_EQ(GetMemberRefSym(&noneBack), nullptr);
}

TEST_F(MemberRefTest, AFieldNumberPastTheMembersGivesNoneAndStaysUnresolved) {
    TypeRecord* cls = Class("TOwn");
    Symbol* only = Member(cls, kSymMethod, "Only");
    SetContainerType(only, cls);
    std::uint32_t count = GetFldNum(cls, only);
    for (std::uint32_t past : {count + 1, count + 100, 0xFFFFFFFFu}) {
        SCOPED_TRACE(std::to_string(past));
        MemberRef ref{kMemberRefUnresolved, cls->typeSym, past};
        EXPECT_EQ(GetMemberRefSym(&ref), nullptr);
        EXPECT_EQ(ref.state, kMemberRefUnresolved);
        EXPECT_EQ(ref.symbol, cls->typeSym);
    }
    MemberRef good{kMemberRefUnresolved, cls->typeSym, count};
    EXPECT_EQ(GetMemberRefSym(&good), only);
    // A resolved reference is never looked up again, whatever its number says.
    MemberRef resolved{kMemberRefResolved, only, count + 1};
    EXPECT_EQ(GetMemberRefSym(&resolved), only);
}

}  // namespace
