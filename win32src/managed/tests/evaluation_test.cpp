// Managed evaluation over the recording client: class derivation by name.
#include <gtest/gtest.h>

#include <cstdint>

#include "DbkTypes.h"
#include "InspectFixtures.h"
#include "WMCClassDerivation.h"

namespace evaluationtest {

constexpr uint32_t objectTok = 0x02000020, exceptionTok = 0x02000021, calcErrorTok = 0x02000022,
                   itemTok = 0x02000023, subTok = 0x02000024;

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
             Case{"Calc.Item", "Calc.Item", ICDR_NOT_DERIVED},               // a class is not its own parent
             Case{"Calc.Nothing", "Calc.Item", ICDR_PARENT_UNKNOWN},         //
             Case{"Calc.Nothing", "Calc.Neither", ICDR_PARENT_UNKNOWN},      // the base is looked at first
             Case{"System.Exception", "Calc.Neither", ICDR_CHILD_UNKNOWN},   //
             Case{"System.Exception", "Calc.CalcError", ICDR_DERIVED},       // through a TypeRef by name
             Case{"System.Object", "Calc.CalcError", ICDR_DERIVED},          // two TypeRefs up
             Case{"Calc.Item", "Calc.Sub", ICDR_DERIVED},                    // through a TypeDef token
             Case{"System.Object", "Calc.Sub", ICDR_DERIVED},                // a TypeDef, then a TypeRef
             Case{"Calc.Item", "Calc.CalcError", ICDR_NOT_DERIVED},          // up to the root, not met
             Case{"Calc.CalcError", "System.Exception", ICDR_NOT_DERIVED},   // the other way round
             Case{"Calc.Sub", "System.Object", ICDR_NOT_DERIVED},            // the root has no parent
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

}  // namespace evaluationtest
