// Operators and conversions on constants: every row of the golden table (C#'s own answers made
// with mono, and the rows where this evaluator departs from C#), the implicit conversions, null and
// object references compared, and reference casts along a test class table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CSConversions.h"
#include "CSFoldOp.h"
#include "CSNode.h"
#include "CSParse.h"
#include "CSTokens.h"
#include "CSTreeShape.h"
#include "ElementTypes.h"
#include "ElementVal.h"
#include "ManagedModelFixtures.h"
#include "SigFormat.h"
#include "WMCClass.h"
#include "WMCSingleVals.h"

// Named, not anonymous: the test files share unity batches.
namespace csfoldtest {

using cstreeshape::elemTyName;
using cstreeshape::valueText;

uint8_t castElemTy(const Node* vec) {
    static const std::map<int, uint8_t> types = {
        {Tok_BOOL, ELEMENT_TYPE_BOOLEAN},  {Tok_BYTE, ELEMENT_TYPE_U1},  {Tok_CHAR, ELEMENT_TYPE_CHAR},
        {Tok_DOUBLE, ELEMENT_TYPE_R8},     {Tok_FLOAT, ELEMENT_TYPE_R4}, {Tok_INT, ELEMENT_TYPE_I4},
        {Tok_LONG, ELEMENT_TYPE_I8},       {Tok_SBYTE, ELEMENT_TYPE_I1}, {Tok_SHORT, ELEMENT_TYPE_I2},
        {Tok_STRING, ELEMENT_TYPE_STRING}, {Tok_UINT, ELEMENT_TYPE_U4},  {Tok_ULONG, ELEMENT_TYPE_U8},
        {Tok_USHORT, ELEMENT_TYPE_U2}};
    if (!vec || vec->chVec.empty() || !vec->chVec[0] || vec->chVec[0]->nodeTy != NodeTy_RESERVED) return 0;
    for (size_t i = 1; i < vec->chVec.size(); ++i)
        if (vec->chVec[i]) return 0;
    auto it = types.find(vec->chVec[0]->tok);
    return it == types.end() ? 0 : it->second;
}

// Folds a tree of constants the way the engine folds: a constant's own value, null, the typed null
// of an element-type cast, and every operator through foldOp.
bool foldConst(Node* p) {
    if (!p) return false;
    if (p->nodeTy == NodeTy_CONST) {
        p->val = new SConstVal(nullptr, p->constant->elemTy, *p->constant);
        return true;
    }
    if (p->nodeTy == NodeTy_RESERVED && p->tok == Tok_NULL) {
        p->val = new NullVal(nullptr);
        return true;
    }
    if (p->nodeTy != NodeTy_OP) return false;
    std::vector<WMCVal*> vals;
    if (p->tok == Tok_CAST) {
        uint8_t ty = castElemTy(p->chVec[0]);
        if (!ty) return false;
        p->val = new NullVal(nullptr, SigFormat(0, nullptr, &ty, 1, nullptr));
        if (!foldConst(p->chVec[1])) return false;
        vals = {nullptr, p->chVec[1]->val};
    } else {
        for (Node* c : p->chVec) {
            if (!foldConst(c)) return false;
            vals.push_back(c->val);
        }
    }
    return foldOp(p, vals.data(), int(vals.size()), nullptr);
}

// "TYPE value" of the folded text, or "fails".
std::string folded(const std::string& text) {
    CSParseOutcome out = csParse(text.c_str());
    if (!out.root) return "parse error: " + out.error;
    std::string result = "fails";
    if (foldConst(out.root)) {
        auto* single = dynamic_cast<SingleVal*>(out.root->val);
        const ElementVal* v = single ? single->elementVal : nullptr;
        result = v ? std::string(elemTyName(v->elemTy)) + " " + valueText(*v) : "no scalar";
    }
    freeTree(out.root);
    return result;
}

TEST(CsFoldGolden, EveryRowAgrees) {
    std::ifstream in(CS_GOLDEN_TABLE);
    ASSERT_TRUE(in) << CS_GOLDEN_TABLE;
    std::string line;
    int rows = 0, mono = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string cell; std::getline(ss, cell, '\t');) f.push_back(cell);
        ASSERT_EQ(f.size(), 4u) << line;
        std::string expected = f[1] == "fails" ? "fails" : f[1] + " " + f[2];
        EXPECT_EQ(folded(f[0]), expected) << f[0] << " (" << f[3] << ")";
        ++rows;
        mono += f[3] == "mono";
    }
    // The table is there and holds both kinds of rows.
    EXPECT_GT(mono, 80);
    EXPECT_GT(rows - mono, 20);
}

TEST(CsConversions, ImplicitNumericConversionsAreC_s) {
    const uint8_t all[] = {ELEMENT_TYPE_BOOLEAN, ELEMENT_TYPE_CHAR, ELEMENT_TYPE_I1, ELEMENT_TYPE_U1,
                           ELEMENT_TYPE_I2,      ELEMENT_TYPE_U2,   ELEMENT_TYPE_I4, ELEMENT_TYPE_U4,
                           ELEMENT_TYPE_I8,      ELEMENT_TYPE_U8,   ELEMENT_TYPE_R4, ELEMENT_TYPE_R8,
                           ELEMENT_TYPE_STRING};
    // ECMA-334's implicit numeric conversions, besides each type to itself.
    const std::map<std::string, std::string> implicit = {{"I1", "I2 I4 I8 R4 R8"},
                                                         {"U1", "I2 U2 I4 U4 I8 U8 R4 R8"},
                                                         {"I2", "I4 I8 R4 R8"},
                                                         {"U2", "I4 U4 I8 U8 R4 R8"},
                                                         {"I4", "I8 R4 R8"},
                                                         {"U4", "I8 U8 R4 R8"},
                                                         {"I8", "R4 R8"},
                                                         {"U8", "R4 R8"},
                                                         {"CHAR", "U2 I4 U4 I8 U8 R4 R8"},
                                                         {"R4", "R8"}};
    auto numeric = [](uint8_t ty) { return ty != ELEMENT_TYPE_BOOLEAN && ty != ELEMENT_TYPE_STRING; };
    for (uint8_t from : all) {
        std::string targets = implicit.count(elemTyName(from)) ? implicit.at(elemTyName(from)) : "";
        std::set<std::string> allowed;
        std::stringstream ss(targets);
        for (std::string t; ss >> t;) allowed.insert(t);
        allowed.insert(elemTyName(from));
        uint8_t zero[8] = {};
        ElementVal v(from, from == ELEMENT_TYPE_STRING ? 1 : uint32_t(elemTySize(from)), zero);
        for (uint8_t to : all) {
            std::optional<ElementVal> r = implicitConv(v, to);
            EXPECT_EQ(r.has_value(), allowed.count(elemTyName(to)) == 1)
                << elemTyName(from) << " to " << elemTyName(to);
            if (r) {
                EXPECT_EQ(r->elemTy, to);
            }
            bool explicitOk = allowed.count(elemTyName(to)) == 1 || (numeric(from) && numeric(to));
            EXPECT_EQ(explicitConv(v, to).has_value(), explicitOk) << elemTyName(from) << " to " << elemTyName(to);
        }
    }
}

// An object reference of the tests: typed by a signature in the test module, with or without an
// object (a few bytes, the server's address and the run-time class).
class TestRefVal : public SingleVal {
public:
    TestRefVal(WMCEvaluator* eval, std::vector<uint8_t> sig, WMCModule* mod) : SingleVal(eval, wmcValOriginAuto) {
        setSig(0, sig.data(), uint32_t(sig.size()), mod);
    }
    bool getValue() override { return true; }
    ValIRuleSet* mkVIRS() override { return nullptr; }
    bool isOutOfScope() override { return false; }
    SingleVal* clone() const override { return new TestRefVal(*this); }
    TestRefVal* object(uint32_t addr, WMCClass* runTime) {
        std::free(valBytes);
        valBytes = static_cast<char*>(std::malloc(4));
        std::memcpy(valBytes, &addr, 4);
        nValBytes = 4;
        refAddr = addr;
        valClass = runTime;
        return this;
    }
};

// Which class derives from which, for the reference casts.
std::set<std::pair<const WMCClass*, const WMCClass*>> derivations;  // (base, derived)
bool testIsDerived(WMCClass* base, WMCClass* derived) { return derivations.count({base, derived}) == 1; }

class CsFoldRefs : public ManagedModelTest {
protected:
    void SetUp() override {
        ManagedModelTest::SetUp();
        module = addModule(1, moduleReply(false, 2));
        base = addClass("Shape", 0x02000002);
        derived = addClass("Circle", 0x02000003);
        other = addClass("Brush", 0x02000004);
        derivations = {{base, derived}};
    }
    void TearDown() override {
        derivations.clear();
        for (WMCVal* v : made) delete v;
        ManagedModelTest::TearDown();
    }
    WMCClass* addClass(const char* name, uint32_t tok) {
        WMCClass* c = appDom->rootNs->addClass(name, tok, module, appDom->intern(name));
        module->addClass(c, tok);
        return c;
    }
    // CLASS and the TypeDef row as a coded index.
    static std::vector<uint8_t> classSig(uint32_t tok) { return {ELEMENT_TYPE_CLASS, uint8_t((tok & 0xFFFF) << 2)}; }
    TestRefVal* ref(std::vector<uint8_t> sig) {
        auto* v = new TestRefVal(cs, std::move(sig), module);
        made.push_back(v);
        return v;
    }
    WMCVal* keep(WMCVal* v) {
        made.push_back(v);
        return v;
    }

    WMCModule* module = nullptr;
    WMCClass* base = nullptr;
    WMCClass* derived = nullptr;
    WMCClass* other = nullptr;
    std::vector<WMCVal*> made;
};

TEST_F(CsFoldRefs, NullAndObjectReferencesCompared) {
    const std::vector<uint8_t> objectSig = {ELEMENT_TYPE_OBJECT};
    const uint8_t stringTy = ELEMENT_TYPE_STRING;
    const char empty[] = "";
    WMCVal* null = keep(new NullVal(cs));
    WMCVal* nullObject = ref(objectSig);
    WMCVal* nullString = ref({ELEMENT_TYPE_STRING});
    WMCVal* emptyString = keep(new SConstVal(cs, stringTy, ElementVal(stringTy, 1, empty)));
    int32_t one = 1;
    WMCVal* intOne = keep(new SConstVal(cs, ELEMENT_TYPE_I4, ElementVal(ELEMENT_TYPE_I4, 4, &one)));
    WMCVal* a = ref(objectSig)->object(0x1000, base);
    WMCVal* sameAsA = ref(classSig(0x02000002))->object(0x1000, base);
    WMCVal* b = ref(objectSig)->object(0x2000, derived);
    WMCVal* unknown = ref(objectSig)->object(0xFFFFFFFFu, derived);
    struct Case {
        const char* what;
        WMCVal* left;
        WMCVal* right;
        const char* eq;  // "==", then "!=" is its opposite; "fails" for both
    };
    const Case cases[] = {
        {"null, null", null, null, "true"},
        {"null object, null", nullObject, null, "true"},
        {"null string, null", nullString, null, "true"},
        {"null, object", null, a, "false"},
        {"empty string, null", emptyString, null, "false"},
        {"1, null", intOne, null, "false"},
        {"one object twice", a, sameAsA, "true"},
        {"two objects", a, b, "false"},
        {"an object without address", a, unknown, "fails"},
        {"1, object", intOne, a, "fails"},
    };
    for (const Case& c : cases) {
        std::optional<ElementVal> eq = foldBinOp(Tok_EQ, c.left, c.right);
        std::optional<ElementVal> ne = foldBinOp(Tok_NE, c.left, c.right);
        if (std::string(c.eq) == "fails") {
            EXPECT_FALSE(eq) << c.what;
            EXPECT_FALSE(ne) << c.what;
            continue;
        }
        ASSERT_TRUE(eq && ne) << c.what;
        EXPECT_EQ(std::string(elemTyName(eq->elemTy)) + " " + valueText(*eq), std::string("BOOLEAN ") + c.eq) << c.what;
        EXPECT_NE(csIntOf(*eq), csIntOf(*ne)) << c.what;
    }
}

TEST_F(CsFoldRefs, ReferenceCastFollowsTheRunTimeClass) {
    struct Case {
        const char* what;
        WMCClass* runTime;
        std::vector<uint8_t> target;
        bool ok;
    };
    const Case cases[] = {
        {"circle as shape", derived, classSig(0x02000002), true},
        {"shape as shape", base, classSig(0x02000002), true},
        {"shape as circle", base, classSig(0x02000003), false},
        {"brush as shape", other, classSig(0x02000002), false},
        {"unknown run-time class", nullptr, classSig(0x02000002), false},
        {"object as int", derived, {ELEMENT_TYPE_I4}, false},
    };
    for (const Case& c : cases) {
        TestRefVal* operand = ref({ELEMENT_TYPE_OBJECT})->object(0x3000, c.runTime);
        CSParseOutcome out = csParse("(T)o");
        ASSERT_TRUE(out.root);
        Node* cast = out.root;
        cast->val = new NullVal(cs, SigFormat(0, module, c.target.data(), uint32_t(c.target.size()), nullptr));
        WMCVal* vals[2] = {nullptr, operand};
        EXPECT_EQ(foldOp(cast, vals, 2, testIsDerived), c.ok) << c.what;
        if (c.ok) {
            auto* result = dynamic_cast<TestRefVal*>(cast->val);
            ASSERT_TRUE(result) << c.what;
            EXPECT_NE(result, operand);
            EXPECT_EQ(
                std::vector<uint8_t>(result->sigFormat->sig(), result->sigFormat->sig() + result->sigFormat->sigSize()),
                c.target)
                << c.what;
            EXPECT_EQ(result->refAddr, 0x3000u);
            EXPECT_EQ(result->valClass, c.runTime);
            // The operand keeps its own type.
            EXPECT_EQ(operand->sigFormat->sig()[0], ELEMENT_TYPE_OBJECT);
        }
        freeTree(out.root);
    }
}

}  // namespace csfoldtest
