// The Win64 kernel's build of the breakpoint objects: it evaluates no breakpoint conditions, so
// setting or reading one is answered as not offered by every kind of breakpoint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AssertCapture.h"
#include "IAddrBkPt.h"
#include "ISrcBkPt.h"
#include "IXEvBkPt.h"

namespace {

class SrcBkPt : public ISrcBkPt {
public:
    SrcBkPt() : ISrcBkPt(nullptr, nullptr) {}
    void verify() override {}
    void unVerify() override {}
    HRESULT DBK_CALL getLocs(DbkProcAddr_t*, int32_t, int32_t*) override { return S_OK; }
};

class XEvBkPt : public IXEvBkPt {
public:
    XEvBkPt() : IXEvBkPt(nullptr, nullptr) {}
    void verify() override {}
    void unVerify() override {}
    HRESULT DBK_CALL occurInfo(IDbkThread*, DbkXEvInfo_t*) override { return S_OK; }
    HRESULT DBK_CALL clearException(IDbkThread*) override { return S_OK; }
    HRESULT DBK_CALL inspXObj(IDbkThread*, IDbkInspect**) override { return S_OK; }
};

// Conditions are not offered: every kind answers 0xE0000009 with nothing written and no assertion.
TEST(Win64BreakpointConditions, EveryKindAnswersNotOfferedWithoutAnAssertion) {
    auto* addr = new IAddrBkPt(0x4000, DbkMemAcc_WRITE, 4, nullptr, nullptr);
    auto* src = new SrcBkPt;
    auto* xev = new XEvBkPt;
    struct Case {
        IDbkBkPt* bp;
        const char* name;
    } cases[] = {{addr, "IAddrBkPt"}, {src, "ISrcBkPt"}, {xev, "IXEvBkPt"}};
    for (const Case& c : cases) {
        AssertCapture capture;
        char text[16] = "untouched";
        int32_t result = 77;
        EXPECT_EQ(uint32_t(c.bp->setCondition(const_cast<LPSTR>("i > 2"))), 0xE0000009u) << c.name;
        EXPECT_EQ(uint32_t(c.bp->conditionResult(&result, text, sizeof text)), 0xE0000009u) << c.name;
        EXPECT_EQ(result, 77) << c.name;
        EXPECT_STREQ(text, "untouched") << c.name;
        EXPECT_TRUE(capture.conditions().empty()) << c.name << ": " << capture.conditions().front();
    }
    addr->Release();
    src->Release();
    xev->Release();
}

}  // namespace
