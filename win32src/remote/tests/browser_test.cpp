// The ASP.NET browser launch: which pages launch, how the launcher text splits, the command
// line the browser receives, its end reported to the session window, and the release of the
// process proxy that ends a running browser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Custom_LP_IDbkProc.h"
#include "RemoteFixtures.h"
#include "TestEnv.h"

namespace {

// Launches a recorder program in place of a browser and checks the command line it wrote down. The
// fixture builds a connection and a process proxy without a scripted peer, since no test here
// talks to a remote side. The recorder is steered through environment variables that it inherits,
// so these must be set before ieSpawn. Tests that read the record first wait for the exit message,
// which shows that the recorder has finished.
class BrowserLaunch : public RemoteFixture {
protected:
    void SetUp() override {
        RemoteFixture::SetUp();
        conn = new RDbgConn(session, session->wnd, nullptr, sockaddr_in{});
        proc = dynamic_cast<Custom_LP_IDbkProc*>(proxyObjFactory().make_LP_IDbkProc(conn, 2, "LP_IDbkProc"));
        // This number comes back as lParam of the browser exit message.
        proc->lId = 17;
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        // The blanks in the directory and program names make the launcher's quotes necessary. The
        // process id keeps test programs that run at once out of each other's files.
        dir = std::filesystem::temp_directory_path() / ("remote launch " + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(dir);
        program = (dir / "launch recorder.exe").string();
        std::filesystem::copy_file(std::filesystem::path(self).parent_path() / "launch_recorder.exe", program,
                                   std::filesystem::copy_options::overwrite_existing);
        record = (dir / "cmdline.txt").string();
        setEnv("LAUNCH_RECORD_FILE", record.c_str());
        // Cleared so that a launcher set on the machine does not turn a null launcher argument
        // into a launch.
        setEnv("DBK_LAUNCHER", nullptr);
    }
    void TearDown() override {
        setEnv("LAUNCH_RECORD_FILE", nullptr);
        setEnv("LAUNCH_RECORD_WAIT", nullptr);
        RemoteFixture::TearDown();
        std::error_code ec;
        // The error_code form does not throw, so a file that is still in use does not fail the
        // test.
        std::filesystem::remove_all(dir, ec);
    }
    std::string recorded() {
        // A record that was never written reads as an empty string.
        std::ifstream f(record, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    Custom_LP_IDbkProc* proc = nullptr;
    std::filesystem::path dir;
    std::string program, record;
};

TEST_F(BrowserLaunch, OnlyAspxPagesWithALauncherLaunch) {
    EXPECT_EQ(conn->ieSpawn(proc, "C:\\site\\X.ASPX", nullptr).hr(), 0u);
    EXPECT_EQ(proc->browserProcess, nullptr);
    std::string launcher = "\"" + program + "\"";
    for (const char* page : {"C:\\site\\page.html", "C:\\site\\aspx", "C:\\site\\page.aspx.bak"}) {
        EXPECT_EQ(conn->ieSpawn(proc, page, launcher.c_str()).hr(), 0u) << page;
        EXPECT_EQ(proc->browserProcess, nullptr) << page;
    }
    EXPECT_FALSE(std::filesystem::exists(record));
}

TEST_F(BrowserLaunch, QuotedProgramWithAnArgumentGetsThePathLastAndItsEndIsPosted) {
    std::string launcher = "  \"" + program + "\" -new";
    ASSERT_EQ(conn->ieSpawn(proc, "C:\\my site\\Default.aspx", launcher.c_str()).hr(), 0u);
    ASSERT_NE(proc->browserProcess, nullptr);
    MSG msg{};
    ASSERT_TRUE(session->waitMessage(DBK_EV_ASPNET_BROWSER_EXIT_MESSAGE, DBK_EV_ASPNET_BROWSER_EXIT_MESSAGE, msg));
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(msg.lParam, 17);
    // The page path has a blank and is therefore quoted. In the next test it has none and is
    // passed bare.
    EXPECT_EQ(recorded(), "\"" + program + "\" -new \"C:\\my site\\Default.aspx\"");
}

TEST_F(BrowserLaunch, LauncherFromTheEnvironmentAndAPathWithoutBlanks) {
    setEnv("DBK_LAUNCHER", ("\"" + program + "\"").c_str());
    ASSERT_EQ(conn->ieSpawn(proc, "C:\\site\\a.aspx", nullptr).hr(), 0u);
    MSG msg{};
    ASSERT_TRUE(session->waitMessage(DBK_EV_ASPNET_BROWSER_EXIT_MESSAGE, DBK_EV_ASPNET_BROWSER_EXIT_MESSAGE, msg));
    EXPECT_EQ(recorded(), "\"" + program + "\" C:\\site\\a.aspx");
    setEnv("DBK_LAUNCHER", nullptr);
}

TEST_F(BrowserLaunch, UnclosedQuoteOrMissingProgramCannotSpawn) {
    // In turn: a quote that never closes, an empty program name, and a program that does not
    // exist. Each gives the same error and leaves no process behind.
    for (const char* launcher : {"\"C:\\no end.exe -x", "\"\" -x", "C:\\no\\such\\program.exe"}) {
        EXPECT_EQ(conn->ieSpawn(proc, "C:\\site\\a.aspx", launcher).hr(), 0xE0000020u) << launcher;
        EXPECT_EQ(proc->browserProcess, nullptr) << launcher;
    }
}

TEST_F(BrowserLaunch, ReleaseToCoreCountTwoEndsARunningBrowser) {
    setEnv("LAUNCH_RECORD_WAIT", "1");
    std::string launcher = "\"" + program + "\"";
    // The client's reference beside the proxy's own and the table's.
    proc->AddRef();
    ASSERT_EQ(conn->ieSpawn(proc, "C:\\site\\a.aspx", launcher.c_str()).hr(), 0u);
    HANDLE browser = nullptr;
    // The test needs a handle of its own, because the proxy's is gone after the release, and the
    // wait and the exit code come later.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), proc->browserProcess, GetCurrentProcess(), &browser,
                                SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, 0));
    // A wait of zero only asks whether the browser is still running. Without this check, a
    // recorder that ended by itself would pass for one ended by the release.
    EXPECT_EQ(WaitForSingleObject(browser, 0), DWORD(WAIT_TIMEOUT));
    EXPECT_EQ(static_cast<IDbkProc*>(proc)->Release(), 2u);
    EXPECT_EQ(WaitForSingleObject(browser, 20000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(browser, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(browser);
    EXPECT_EQ(proc->browserProcess, nullptr);
}

}  // namespace
