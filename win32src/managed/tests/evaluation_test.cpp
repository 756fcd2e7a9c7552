// Managed evaluation over the recording client: class derivation by name.
#include <gtest/gtest.h>

#include <cstdint>

#include <string>

#include "DbkTypes.h"
#include "ErrInsp.h"
#include "InspectFixtures.h"
#include "LVarsInsp.h"
#include "WMCClassDerivation.h"

namespace evaluationtest {

constexpr uint32_t objectTok = 0x02000020, exceptionTok = 0x02000021, calcErrorTok = 0x02000022, itemTok = 0x02000023,
                   subTok = 0x02000024;

class EvaluationTest : public InspectTest {
protected:
    // System.Object at the root; System.Exception below it through a TypeRef; Calc.CalcError below
    // System.Exception through a TypeRef; Calc.Item below System.Object through a TypeRef; Calc.Sub
    // below Calc.Item through a TypeDef token.
    void addHierarchy() {
        addClass("System", "Object", objectTok, {});
        addClass("System", "Exception", exceptionTok, {}, 0x01000001, "System.Object");
        addClass("Calc", "CalcError", calcErrorTok, {}, 0x01000002, "System.Exception");
        addClass("Calc", "Item", itemTok, {}, 0x01000001, "System.Object");
        addClass("Calc", "Sub", subTok, {}, itemTok);
    }
    uint32_t derivation(const char* base, const char* derived) {
        uint32_t result = 0xFFu;
        EXPECT_EQ(cs->isClassDerived(const_cast<char*>(base), const_cast<char*>(derived), &result), S_OK);
        return result;
    }
};

TEST_F(EvaluationTest, ClassDerivationByName) {
    addHierarchy();
    struct Case {
        const char* base;
        const char* derived;
        uint32_t answer;
    };
    for (const Case& c : {
             Case{"Calc.Item", "Calc.Item", ICDR_NOT_DERIVED},              // a class is not its own parent
             Case{"Calc.Nothing", "Calc.Item", ICDR_PARENT_UNKNOWN},        //
             Case{"Calc.Nothing", "Calc.Neither", ICDR_PARENT_UNKNOWN},     // the base is looked at first
             Case{"System.Exception", "Calc.Neither", ICDR_CHILD_UNKNOWN},  //
             Case{"System.Exception", "Calc.CalcError", ICDR_DERIVED},      // through a TypeRef by name
             Case{"System.Object", "Calc.CalcError", ICDR_DERIVED},         // two TypeRefs up
             Case{"Calc.Item", "Calc.Sub", ICDR_DERIVED},                   // through a TypeDef token
             Case{"System.Object", "Calc.Sub", ICDR_DERIVED},               // a TypeDef, then a TypeRef
             Case{"Calc.Item", "Calc.CalcError", ICDR_NOT_DERIVED},         // up to the root, not met
             Case{"Calc.CalcError", "System.Exception", ICDR_NOT_DERIVED},  // the other way round
             Case{"Calc.Sub", "System.Object", ICDR_NOT_DERIVED},           // the root has no parent
         })
        EXPECT_EQ(derivation(c.base, c.derived), c.answer) << c.base << " / " << c.derived;
    // Without a result word the call still succeeds.
    EXPECT_EQ(cs->isClassDerived(const_cast<char*>("Calc.Item"), const_cast<char*>("Calc.Sub"), nullptr), S_OK);
    EXPECT_EQ(sent(PCS_CLASS_INFO), 0u);  // every class had its details
}

// The walk ends without an answer where a parent cannot be reached: a TypeRef without a name, and a
// class whose details the server does not give.
TEST_F(EvaluationTest, ClassDerivationStopsWhereTheChainBreaks) {
    addHierarchy();
    WMCClass* object = findClass(appDom, "System.Object");
    WMCClass* nameless = addClass("Calc", "Nameless", 0x02000030, {}, 0x01000005, "");
    EXPECT_FALSE(isDerived(object, nameless));
    WMCClass* bare = appDom->rootNs->addClass("Bare", 0x02000031, module, appDom->intern("Bare"));
    module->addClass(bare, 0x02000031);
    EXPECT_FALSE(isDerived(object, bare));
    EXPECT_EQ(sent(PCS_CLASS_INFO), 1u);
    EXPECT_TRUE(isDerived(object, findClass(appDom, "Calc.Sub")));
    EXPECT_FALSE(isDerived(nullptr, nameless));
}

// With no current application domain both names are unknown.
TEST_F(EvaluationTest, ClassDerivationWithoutADomainKnowsNoClass) {
    addHierarchy();
    cs->currAppDom = nullptr;
    EXPECT_EQ(derivation("System.Object", "Calc.Sub"), ICDR_PARENT_UNKNOWN);
}

// Frame index n (from 1, the innermost) makes a locals inspector over 0-based frame n - 1, also for a
// function whose details the server refuses; an index outside the stack or
// no scope make an error inspector for "local variables".
TEST_F(EvaluationTest, LocalsInspectorsByFrameIndex) {
    WMCFunction* bare = addFunction(0x06000009, {});  // its details request is refused
    p->client.scriptPlain(PCS_FUNC_INFO, 0xE0000009u);
    p->stack = {func, bare};
    struct Case {
        int32_t frameIndex;
        bool withEngine;
        WMCFunction* locals;  // null: an error inspector
    };
    for (const Case& c : {Case{1, true, func}, Case{2, true, bare}, Case{0, true, nullptr}, Case{3, true, nullptr},
                          Case{-1, true, nullptr}, Case{1, false, nullptr}}) {
        csTest->engine = c.withEngine ? eng : nullptr;
        IInspect* made = cs->newInspLocals(thread, CodePos{0, 0, 0}, c.frameIndex);
        ASSERT_NE(made, nullptr);
        auto* insp = static_cast<CLRInspect*>(made);
        InspectKind_t kind = IK_BOGUS;
        LPSTR expr = nullptr;
        EXPECT_EQ(insp->inspkind(&kind), S_OK);
        EXPECT_EQ(insp->originalString(&expr), S_OK);
        EXPECT_EQ(std::string(expr ? expr : "<null>"), "local variables") << c.frameIndex;
        if (c.locals) {
            auto* lv = dynamic_cast<LVarsInsp*>(insp);
            ASSERT_NE(lv, nullptr) << c.frameIndex;
            EXPECT_EQ(lv->frIx, c.frameIndex - 1);
            EXPECT_EQ(lv->func, c.locals);
            EXPECT_EQ(kind, IK_OBJECT);
        } else {
            EXPECT_NE(dynamic_cast<ErrInsp*>(insp), nullptr) << c.frameIndex << " " << c.withEngine;
            EXPECT_EQ(kind, IK_ERROR);
        }
        made->Release();
    }
    csTest->engine = eng;
}

}  // namespace evaluationtest
