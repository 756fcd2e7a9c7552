// The Win64 kernel's evaluator host binding the compiler library itself, quorlex64.dll, in place
// of the stand-in evaluator: the handshake succeeds, the process is started, and the host's
// queries reach the library's slots (the stand-in logs none of them) and come back with the
// library's answers.
#include <windows.h>

#include <cstring>

#include "EvalFixtures.h"
#include "EvalProcAddr.h"

namespace evaluator_host_test {

class QuorlexClient : public EvalClient {
public:
    HRESULT DBK_CALL evalDllHandle(DbkEvalTy_t, DbkHMODULE* handle) override {
        *handle = module;
        return S_OK;
    }
    DbkHMODULE module = nullptr;
};

class QuorlexHost : public EvalTest {
protected:
    void SetUp() override {
        EvalTest::SetUp();
        library.module = LoadLibraryA("quorlex64.dll");
        ASSERT_NE(library.module, nullptr) << GetLastError();
        library.AddRef();
        s->callBacks = &library;
    }
    void TearDown() override {
        if (e) {
            e->stop();
            e->Release();
        }
        EvalTest::TearDown();
        if (library.module) FreeLibrary(static_cast<HMODULE>(library.module));
    }
    QuorlexClient library;
    TestBackEnd* e = nullptr;
};

TEST_F(QuorlexHost, TheKernelsHostBindsTheLibraryAndItsQueriesReachItsSlots) {
    e = new TestBackEnd(*p);
    ASSERT_TRUE(e->init());
    e->startThread();
    ASSERT_TRUE(e->bound());
    EXPECT_EQ(e->_compEval->version(), 0x60000u);

    char parent[] = "TObject";
    char child[] = "TWindow";
    uint32_t derived = 77;
    EXPECT_EQ(e->isClassDerived(child, parent, &derived), S_OK);
    // With no symbol tables loaded neither name denotes a class; the child is looked up first.
    EXPECT_EQ(derived, 8u) << "no symbol tables yet: the child class is unknown";
    char buf[16];
    std::memset(buf, 'q', sizeof buf);
    DbkProcAddr_t at = evalProcAddr(0x7FF612341000ull);
    EXPECT_EQ(e->getNearestSymName(at, buf, sizeof buf), 0);
    EXPECT_FALSE(e->getLinkName(at, buf, sizeof buf));
    EXPECT_EQ(buf[0], 'q') << "the library leaves the buffer alone";
    e->reset();
    EXPECT_TRUE(fakeCalls().empty()) << "the stand-in evaluator was never called";
}

}  // namespace evaluator_host_test
