// The shared-memory stream: mapping sizes, reuse of mappings across messages between two processes,
// the full handles page, and written counts a peer could falsify.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "AssertCapture.h"
#include "DbkOs.h"
#include "FileMapHandles.h"
#include "ShMemPattern.h"
#include "WMCShMemStream.h"

namespace {

// A handles page of this process, released with the test.
struct OwnedPage {
    HANDLE mapHandle = nullptr;
    void* view = nullptr;
    FileMapHandles* handles = nullptr;
    OwnedPage() {
        void* h = nullptr;
        view = FileMapHandles::createPage(&h);
        mapHandle = h;
        if (view) handles = new FileMapHandles(view, true);
    }
    ~OwnedPage() {
        delete handles;
        if (view) UnmapViewOfFile(view);
        if (mapHandle) CloseHandle(mapHandle);
    }
    FileMapHandlesPage& page() { return handles->page(); }
};

std::wstring peerPath() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L"\\/") + 1) + L"shmem_peer.exe";
}

TEST(ShMemStream, FirstWriteSizesItsMapping) {
    struct Case {
        int n;
        uint32_t size;
    } cases[] = {{100, 65536}, {65536, 65536}, {70000, 73728}, {100000, 102400}};
    for (auto c : cases) {
        SCOPED_TRACE(c.n);
        OwnedPage page;
        ASSERT_NE(page.handles, nullptr);
        WMCShMemStream s(*page.handles);
        auto msg = shMemPattern(size_t(c.n));
        ASSERT_TRUE(s.writeAll(msg.data(), c.n));
        ASSERT_TRUE(s.flush());
        EXPECT_EQ(page.page().nHandles, 1);
        EXPECT_EQ(page.page().entries[0].size, c.size);
        EXPECT_EQ(page.page().entries[0].nWrit, uint32_t(c.n));
        // Reading back in the same process walks the same mapping.
        std::vector<uint8_t> back(static_cast<size_t>(c.n));
        ASSERT_TRUE(s.readAll(back.data(), c.n));
        EXPECT_EQ(back, msg);
    }
}

TEST(ShMemStream, ReaderKnowsWhatIsLeftOfTheMessage) {
    OwnedPage page;
    ASSERT_NE(page.handles, nullptr);
    WMCShMemStream s(*page.handles);
    auto msg = shMemPattern(100);
    ASSERT_TRUE(s.writeAll(msg.data(), 100));
    EXPECT_EQ(s.bytesLeftToRead(), -1);  // not reading yet
    ASSERT_TRUE(s.flush());
    uint8_t back[100];
    ASSERT_TRUE(s.readAll(back, 10));
    EXPECT_EQ(s.bytesLeftToRead(), 90);
    ASSERT_TRUE(s.readAll(back + 10, 90));
    EXPECT_EQ(s.bytesLeftToRead(), 0);
}

TEST(ShMemStream, MessagesTravelBetweenTwoProcesses) {
    OwnedPage page;
    ASSERT_NE(page.handles, nullptr);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE command = CreateEventW(&inherit, FALSE, FALSE, nullptr);
    HANDLE done = CreateEventW(&inherit, FALSE, FALSE, nullptr);
    ASSERT_TRUE(SetHandleInformation(page.mapHandle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT));
    std::wstring cmd = L"\"" + peerPath() + L"\" " + std::to_wstring(uintptr_t(page.mapHandle)) + L" " +
                       std::to_wstring(uintptr_t(command)) + L" " + std::to_wstring(uintptr_t(done)) + L" 100 70000";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
    ASSERT_EQ(WaitForSingleObject(done, 120000), WAIT_OBJECT_0);
    EXPECT_EQ(page.page().ownerPid, os_pid());
    EXPECT_EQ(page.page().peerPid, pi.dwProcessId);

    WMCShMemStream s(*page.handles);
    auto exchange = [&](int n) {
        auto msg = shMemPattern(size_t(n));
        EXPECT_TRUE(s.writeAll(msg.data(), n));
        EXPECT_TRUE(s.flush());
        SetEvent(command);
        EXPECT_EQ(WaitForSingleObject(done, 120000), WAIT_OBJECT_0);
        std::vector<uint8_t> reply(static_cast<size_t>(n));
        EXPECT_TRUE(s.readAll(reply.data(), n));
        s.flush();
        for (auto& b : msg) ++b;
        EXPECT_EQ(reply, msg);
    };
    exchange(100);
    EXPECT_EQ(page.page().nHandles, 1);
    EXPECT_EQ(page.page().entries[0].size, 65536u);

    auto msg = shMemPattern(70000);
    ASSERT_TRUE(s.writeAll(msg.data(), 70000));
    ASSERT_TRUE(s.flush());
    // The first mapping is filled again from its start; a second one takes the rest.
    ASSERT_EQ(page.page().nHandles, 2);
    EXPECT_EQ(page.page().entries[0].nWrit, 65536u);
    EXPECT_EQ(page.page().entries[1].size, 65536u);
    EXPECT_EQ(page.page().entries[1].nWrit, 4464u);
    SetEvent(command);
    ASSERT_EQ(WaitForSingleObject(done, 120000), WAIT_OBJECT_0);
    std::vector<uint8_t> reply(70000);
    ASSERT_TRUE(s.readAll(reply.data(), 70000));
    s.flush();
    for (auto& b : msg) ++b;
    EXPECT_EQ(reply, msg);
    EXPECT_EQ(page.page().nHandles, 2);  // the peer answered through the same two mappings

    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 120000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(command);
    CloseHandle(done);
}

TEST(ShMemStream, WriteFailsWhenThePageIsFull) {
    AssertCapture cap;
    OwnedPage page;
    ASSERT_NE(page.handles, nullptr);
    page.page().nHandles = 339;
    WMCShMemStream s(*page.handles);
    char b[16] = {};
    EXPECT_EQ(s.write(b, 16), -1);
    EXPECT_EQ(s.mappingCount(), 0);
    EXPECT_EQ(page.page().nHandles, 339);
    ASSERT_EQ(cap.messages.size(), 1u);
    EXPECT_NE(cap.messages[0].text.find("nHandles != maxEntries"), std::string::npos);
}

TEST(ShMemStream, ReadRefusesCountsBeyondTheMapping) {
    AssertCapture cap;
    OwnedPage page;
    ASSERT_NE(page.handles, nullptr);
    WMCShMemStream s(*page.handles);
    auto msg = shMemPattern(100);
    ASSERT_TRUE(s.writeAll(msg.data(), 100));
    s.flush();
    page.page().entries[0].nWrit = 70000;  // more than the 65536 bytes mapped
    std::vector<uint8_t> back(70000);
    EXPECT_FALSE(s.readAll(back.data(), 70000));
    s.flush();

    page.page().entries[0].nWrit = 100;
    page.page().nHandles = 500;  // more entries than a page holds
    EXPECT_FALSE(s.readAll(back.data(), 100));
    s.flush();
    page.page().nHandles = 1;
    EXPECT_TRUE(s.readAll(back.data(), 100));
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 100), msg);
    // Asking for more than the message holds fails instead of reading past it.
    s.flush();
    EXPECT_FALSE(s.readAll(back.data(), 101));
}

}  // namespace
