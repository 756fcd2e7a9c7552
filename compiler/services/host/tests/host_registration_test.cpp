// The host's registration of its table: once, with its errors reported and contained; in-process
// and, under Windows, through the library as a host loads it.

#include <gtest/gtest.h>

#include <string>

#include "compiler_files.h"
#include "compiler_fixture.h"
#include "debug_package_files.h"
#include "host_registration.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

class HostRegistrationTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        InstallHostCallbacks(nullptr);  // the host's own construction installed it unchecked
    }
    RecordingHost host;
};

TEST_F(HostRegistrationTest, TheFirstTableIsKeptAndTheCloserInstalled) {
    XqcInitialize(&host.Table());
    EXPECT_EQ(callbacks, &host.Table());
    EXPECT_EQ(ClosePackageFiles, &ClosePackageFilesDLL);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(HostRegistrationTest, ANullTableWithoutAHostIsRefusedSilently) {
    XqcInitialize(nullptr);
    EXPECT_EQ(callbacks, nullptr);
    EXPECT_EQ(ClosePackageFiles, nullptr);
    EXPECT_TRUE(host.calls.empty());
}

// A later registration leaves the first table in force and reports through it.
TEST_F(HostRegistrationTest, ALaterRegistrationIsReportedToTheFirstHost) {
    HostCallbackTable other = host.Table();
    struct Case {
        const HostCallbackTable* table;
        const char* text;
    };
    XqcInitialize(&host.Table());
    for (Case c : {Case{&other, "F2084 Internal Error: UD972"}, Case{nullptr, "F2084 Internal Error: UD971"}}) {
        host.messages.clear();
        host.calls.clear();
        XqcInitialize(c.table);
        EXPECT_EQ(callbacks, &host.Table());
        ASSERT_EQ(host.messages.size(), 1u) << c.text;
        EXPECT_EQ(host.messages[0].text, c.text);
        EXPECT_EQ(host.messages[0].kind, 3);
        EXPECT_EQ(host.SlotsCalled(), std::vector<int>{25});
    }
}

#if defined(_WIN32) && defined(QX_TARGET_X64)
// The library as a host loads it: its own registration, its own report of a second one.
TEST_F(HostRegistrationTest, TheLibraryRegistersOnceAndReportsTheSecond) {
    HMODULE library = LoadLibraryW(L"quorlex64.dll");
    ASSERT_NE(library, nullptr) << GetLastError();
    auto initialize =
        reinterpret_cast<decltype(&XqcInitialize)>(reinterpret_cast<void*>(GetProcAddress(library, "XqcInitialize")));
    ASSERT_NE(initialize, nullptr);
    initialize(&host.Table());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(callbacks, nullptr);  // the library keeps its own registration
    HostCallbackTable other = host.Table();
    initialize(&other);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "F2084 Internal Error: UD972");
    EXPECT_EQ(host.SlotsCalled(), std::vector<int>{25});
    FreeLibrary(library);
}
#endif

}  // namespace
