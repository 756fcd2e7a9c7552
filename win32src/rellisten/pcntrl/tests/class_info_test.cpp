// CLASS_INFO served in process over the stand-in runtime and the fake program: a class's parent,
// fields with their types, modifiers and constants, properties with their accessors, and the
// attributes that mark sets of AnsiChar.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AssertCapture.h"
#include "CoreUnderTest.h"
#include "ReplyBlocks.h"

namespace {

class ClassInfo : public CoreWithDebuggee {
protected:
    std::unique_ptr<WMCPCntrlReply> classInfo(uint32_t modId, uint32_t classTok) {
        CmdWords cmd(PCS_CLASS_INFO, 7, {modId, classTok});
        return srv.send(cmd);
    }
    WMCClassReply& info(const char* className) {
        reply = classInfo(uint32_t(calc->modId), calcToken(0x02, className));
        EXPECT_TRUE(reply);
        EXPECT_EQ(reply ? reply->rc.hr() : 1u, 0u);
        return static_cast<WMCClassReply&>(*reply);
    }
    std::unique_ptr<WMCPCntrlReply> reply;
};

TEST_F(ClassInfo, FieldsCarryTheirTypeWithoutConventionAndModifierAndConstantsTheirSize) {
    WMCClassReply& r = info("Calc.Program");
    struct Case {
        const char* name;
        std::vector<uint8_t> sig;
        uint32_t attrBits;  // bits the field's attributes carry
        const char* modifier;
        uint32_t constType, constLength;
        std::vector<uint8_t> constant;
    };
    const Case cases[] = {
        {"count", {0x08}, 0x10, nullptr, 0, 0, {}},
        {"name", {0x0E}, 0, nullptr, 0, 0, {}},
        // The volatile field's required modifier travels as its type's token.
        {"ticks", {0x08}, 0, "System.Runtime.CompilerServices.IsVolatile", 0, 0, {}},
        // A literal's constant has its type's size: the runtime tells no length but a string's.
        {"Limit", {0x08}, 0x40, nullptr, 0x08, 4, {7, 0, 0, 0}},
    };
    ASSERT_EQ(r.fields.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WMCFieldRec* f = nullptr;
        for (auto& field : r.fields)
            if (replyBlockText(field.name) == c.name) f = &field;
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->token, calcToken(0x04, c.name));
        EXPECT_EQ(f->w[0] & c.attrBits, c.attrBits);
        EXPECT_EQ(replyBlockBytes(f->sig), c.sig);
        EXPECT_EQ(f->w[1], c.modifier ? calcToken(0x01, c.modifier) : 0u);
        if (c.modifier) {
            EXPECT_NE(f->w[1], 0u);  // the reference exists
        }
        EXPECT_EQ(f->w[2], c.constType);
        EXPECT_EQ(f->w[3], c.constLength);
        EXPECT_EQ(replyBlockBytes(f->constant), c.constant);
    }
    // The parent through a type reference, named.
    EXPECT_EQ(r.word1, calcToken(0x01, "System.Object"));
    EXPECT_STREQ(r.className, "System.Object");
    DWORD flags = 0;
    calcModule.import.GetTypeDefProps(calcToken(0x02, "Calc.Program"), nullptr, 0, nullptr, &flags, nullptr);
    EXPECT_EQ(r.word2, flags);
    EXPECT_EQ(calcModule.import.openEnums, 0);
}

TEST_F(ClassInfo, PropertiesCarryTheirAccessors) {
    WMCClassReply& r = info("Calc.Program");
    ASSERT_EQ(r.methods.size(), 1u);
    const WMCNamedWords& name = r.methods[0];
    EXPECT_EQ(replyBlockText(name.name), "Name");
    EXPECT_EQ(name.w[3], calcToken(0x06, "get_Name"));
    EXPECT_EQ(name.w[4], calcToken(0x06, "set_Name"));
    // A property's signature: HASTHIS|PROPERTY, no parameters, string.
    EXPECT_EQ(replyBlockBytes(name.sig), (std::vector<uint8_t>{0x28, 0x00, 0x0E}));
    EXPECT_EQ(name.w[2], 3u);
    EXPECT_TRUE(r.props.empty());  // no attributes
}

TEST_F(ClassInfo, TheSetElementTypeAttributeMarksOnlyAnsiCharSets) {
    struct Case {
        const char* className;
        uint32_t flag;
    };
    const Case cases[] = {{"Calc.AnsiCharSet", 1}, {"Calc.WideCharSet", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        WMCClassReply& r = info(c.className);
        ASSERT_EQ(r.props.size(), 1u);
        EXPECT_EQ(r.props[0].w[0], calcToken(0x02, "Tovrandel.Ostrel.TSetElementTypeAttribute"));
        EXPECT_EQ(r.props[0].w[1], c.flag);
        EXPECT_TRUE(r.fields.empty());
    }
}

// An attribute the image lists under a class but whose own record names another owner marks
// nothing: the class is answered without it, traced, without an assertion.
TEST_F(ClassInfo, AnAttributeOfAnotherOwnerMarksNothing) {
    mdTypeDef ansiSet = calcToken(0x02, "Calc.AnsiCharSet");
    HCORENUM e = nullptr;
    mdToken attrs[4] = {};
    ULONG got = 0;
    calcModule.import.EnumCustomAttributes(&e, ansiSet, 0, attrs, 4, &got);
    calcModule.import.CloseEnum(e);
    ASSERT_EQ(got, 1u);
    AssertCapture capture;
    calcModule.import.attributeOwnersGiven[attrs[0]] = calcToken(0x02, "Calc.WideCharSet");
    WMCClassReply& r = info("Calc.AnsiCharSet");
    calcModule.import.attributeOwnersGiven.clear();
    EXPECT_TRUE(capture.conditions().empty()) << (capture.conditions().empty() ? "" : capture.conditions().front());
    EXPECT_TRUE(r.props.empty());
    EXPECT_EQ(info("Calc.AnsiCharSet").props.size(), 1u) << "the attribute once the image agrees with itself";
}

TEST_F(ClassInfo, AnUnknownModuleIsAnInvalidRequestAndAnUnknownClassEmpty) {
    auto none = classInfo(99, calcToken(0x02, "Calc.Program"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->rc.hr(), invalidRequest);
    auto unknown = classInfo(uint32_t(calc->modId), 0x02000FFF);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->rc.hr(), 0u);
    auto& r = static_cast<WMCClassReply&>(*unknown);
    EXPECT_TRUE(r.fields.empty());
    EXPECT_TRUE(r.methods.empty());
    EXPECT_TRUE(r.props.empty());
}

}  // namespace
