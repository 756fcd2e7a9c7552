// The evaluator as a kernel binds it from quorlex64.dll (Windows): the version handshake through
// the exported entry, and operations whose calls reach the library's slots and come back through
// the callback bridge, a fault in a callback contained inside the library.

#include <gtest/gtest.h>

#if defined(_WIN32) && defined(QX_TARGET_X64)
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "dbeval32.h"
#include "fake_kernel.h"

namespace evaluator_library_test {

using dbeval32::DbEval32;

class EvaluatorLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        library = LoadLibraryW(L"quorlex64.dll");
        ASSERT_NE(library, nullptr) << GetLastError();
        init = reinterpret_cast<DbEval32InitProc_t>(
            reinterpret_cast<void*>(GetProcAddress(library, DBEVAL32_INIT_PROC_NAME)));
        ASSERT_NE(init, nullptr);
    }
    void TearDown() override {
        if (library) FreeLibrary(library);
    }
    HMODULE library = nullptr;
    DbEval32InitProc_t init = nullptr;
};

TEST_F(EvaluatorLibraryTest, TheEntryBindsClientsOfMajorSixOnly) {
    struct Case {
        unsigned version;
        bool bound;
    } cases[] = {{0x60000, true}, {0x60005, true}, {0x6FFFF, true}, {0x50000, false}, {0x70000, false}};
    for (const Case& c : cases) {
        FakeKernel kernel;
        kernel.clientVersion = c.version;
        DbEval32* e = init(&kernel, 1);
        EXPECT_EQ(e != nullptr, c.bound) << std::hex << c.version;
        EXPECT_EQ(kernel.log, std::vector<std::string>{"version"}) << std::hex << c.version;
        if (!e) continue;
        EXPECT_EQ(e->version(), 0x60000u);
        EXPECT_NE(e->evaluatorContext(), nullptr);
        e->destruct();
    }
}

TEST_F(EvaluatorLibraryTest, OperationsReachTheLibraryAndAFaultingCallbackIsContained) {
    FakeKernel kernel;
    DbEval32* e = init(&kernel, 0);
    ASSERT_NE(e, nullptr);
    // Before each use, as the kernels do: the table, then the context.
    e->setCallBacks(&kernel);
    EXPECT_EQ(e->setEvaluatorContext(), 0);
    e->startProcess();
    // Entries without a symbol table answer their empty results.
    char name[] = "a.pas";
    EXPECT_EQ(e->getFileIndex(1, name), 0);
    EXPECT_EQ(e->InspectKind(nullptr), 3u);
    // A module without a package resource or a compile state has no symbols.
    int error = 0;
    dbeval32::ObjInfo text{reinterpret_cast<void*>(0x401000), 0x1000, 1, nullptr};
    dbeval32::ObjInfo* sections[] = {&text};
    EXPECT_EQ(e->addSymTab("C:\\app\\a.exe", 1, sections, nullptr, 0x400000, nullptr, &error, 0, 0, 0), -3);
    EXPECT_EQ(error, -3);

    // The first opening operation opens the evaluation state: the stack mark, the registers and the
    // stopping exception come from the kernel. Its registers fault: the operation answers its default.
    kernel.log.clear();
    kernel.registersFault = true;
    EXPECT_EQ(e->getCallCount(), 0u);
    ASSERT_GE(kernel.log.size(), 2u);
    EXPECT_EQ(kernel.log[0], "reserveStackSpace");
    EXPECT_EQ(kernel.log[1], "getRegisters");
    // The library is usable afterwards: once the half-opened state is closed, it opens again and
    // reads the registers.
    kernel.registersFault = false;
    EXPECT_EQ(e->getCallCount(), 0u);
    e->resetEvalInit();
    EXPECT_EQ(kernel.Count("releaseStackSpace"), 1);
    e->setEvaluatorContext();
    kernel.log.clear();
    EXPECT_EQ(e->getCallCount(), 0u);
    EXPECT_EQ(kernel.Count("getRegisters"), 1);
    EXPECT_EQ(kernel.Count("getExceptionRecord"), 1);
    e->terminateProcess();
    EXPECT_EQ(e->evaluatorContext(), nullptr);
    e->destruct();
}

}  // namespace evaluator_library_test

#endif
