// The real program under wine: start-up lines, exit codes, the console commands and the precedence of
// settings, read back through the console.
#include <winsock2.h>

#include <gtest/gtest.h>

#include "memory_console.h"
#include "server_process.h"
#include "text.h"

namespace tarn {
namespace {

using testing::FreePort;
using testing::ServerProcess;
using testing::TempDir;

std::wstring W(int n) { return std::to_wstring(n); }
std::string S(int n) { return std::to_string(n); }

const char kHelpLines[] =
    "q - stop the server\r\nc - print all clients\r\np - print port number\r\n"
    "i - print available IP addresses\r\ns - print scratch directory\r\ng - generate login passfile\r\n"
    "v - toggle verbose mode\r\n";

TEST(ServerProgram, StartsPrintsItsBannerAndStopsOnQ) {
    int port = FreePort();
    ServerProcess server({L"-password=pw", L"-port=" + W(port)});
    ASSERT_TRUE(server.WaitFor("\r\n>"));
    EXPECT_EQ(server.Take(),
              "Tarnwick Server  Version 10.3.1.15\r\n"
              "Remote deployment and debugging host for the Tarnwick IDE\r\n\r\n"
              "Starting Tarnwick Server on port " +
                  S(port) + "\r\n\r\nType ? for available commands\r\n>");
    EXPECT_EQ(server.Command("p"), S(port) + "\r\n");
    EXPECT_EQ(server.Command("P"), S(port) + "\r\n");
    EXPECT_EQ(server.Command(""), "");  // an empty line only prompts again
    EXPECT_EQ(server.Command("?"), kHelpLines);
    EXPECT_EQ(server.Command("help"), kHelpLines);
    EXPECT_EQ(server.Command("c"), "No client connected\r\n");
    EXPECT_EQ(server.Command("v"), "verbose mode enabled\r\n");
    EXPECT_EQ(server.Command("Verbose"), "verbose mode disabled\r\n");
    std::string addresses = server.Command("i");
    EXPECT_EQ(addresses.find("\r\n\r\n"), std::string::npos);
    server.Send("quit");
    EXPECT_EQ(server.Wait(), 0);
}

TEST(ServerProgram, HelpPrintsTheUsageText) {
    ServerProcess server({L"-help"});
    EXPECT_EQ(server.Wait(), 0);
    EXPECT_EQ(server.Output(),
              "Tarnwick Server  Version 10.3.1.15\r\n"
              "Remote deployment and debugging host for the Tarnwick IDE\r\n\r\n"
              "Usage: tarnserver [options>]\r\n"
              "\r\n"
              "where <options> include:\r\n"
              "  -port=<nnnnn>        Specify the port number, default=64211\r\n"
              "  -scratchdir=<dir>    Specify the parent directory for client temporary files\r\n"
              "  -unrestricted        Allow put and remove file(s) operation outside client\r\n"
              "                       temporary files directory, default is not allowed\r\n"
              "  -password=<text>     Specify the remote profile login password, default is\r\n"
              "                       to prompt for the login password\r\n"
              "  -passfile=<file>     Specify the remote profile login passfile, default is\r\n"
              "                       to prompt for the login password\r\n"
              "  -config=<file>       Specify the default settings\r\n"
              "  -help                Print this help screen\r\n"
              "\r\n");
}

TEST(ServerProgram, InvalidOptionsExitWithCode1) {
    for (std::wstring arg : {L"-port", L"-verbose=1"}) {
        ServerProcess server({L"-password=pw", arg});
        EXPECT_EQ(server.Wait(), 1);
        std::string expected = "Invalid option: " + ToAnsi(arg) + "; use tarnserver -help for Help\r\n";
        EXPECT_NE(server.Output().find(expected), std::string::npos) << server.Output();
    }
}

TEST(ServerProgram, PortInUseEndsTheProgramWithAnErrorCode) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    listen(s, 1);
    int len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);

    ServerProcess server({L"-password=pw", L"-port=" + W(port)});
    EXPECT_EQ(server.Wait(), 2);
    EXPECT_NE(server.Output().find("Starting Tarnwick Server on port " + S(port) +
                                   "\r\n\r\nType ? for available commands\r\n"
                                   "ESocketError: Could not bind socket. Address and port are already in use.\r\n"),
              std::string::npos)
        << server.Output();
    closesocket(s);
}

TEST(ServerProgram, SettingsPrecedenceReadBackThroughTheConsole) {
    TempDir dir;
    int port = FreePort(), other = FreePort();
    struct Case {
        std::vector<std::wstring> args;
        std::string config;
        int port;
        std::wstring scratch;
    } cases[] = {
        {{L"-port=" + W(port)}, "port=" + S(other) + "\n", port, dir.Path() + L"s1"},
        {{L"-port=abc", L"-port=" + W(port)}, "", port, dir.Path() + L"s1"},
        {{},
         " Port = " + S(port) + " \nscratchdir=" + ToAnsi(dir.Path()) + "fromfile\n",
         port,
         dir.Path() + L"fromfile"},
        {{L"-scratchdir=" + dir.Path() + L"fromargs"},
         "port=" + S(port) + "\nscratchdir=x\n",
         port,
         dir.Path() + L"fromargs"},
    };
    for (auto& c : cases) {
        std::wstring config = dir.Write(L"t.config", c.config + "scratchdir=" + ToAnsi(dir.Path()) + "s1\n");
        std::vector<std::wstring> args = c.args;
        args.insert(args.begin(), {L"-password=pw", L"-config=" + config});
        ServerProcess server(args);
        ASSERT_TRUE(server.WaitFor("\r\n>")) << server.Output();
        EXPECT_EQ(server.Command("p"), S(c.port) + "\r\n");
        EXPECT_EQ(server.Command("s"), ToAnsi(c.scratch) + "\r\n");
        server.Send("q");
        EXPECT_EQ(server.Wait(), 0);
    }
}

TEST(ServerProgram, ScratchDirOnADriveRootKeepsItsBackslash) {
    ServerProcess server({L"-password=pw", L"-port=" + W(FreePort()), L"-scratchdir=C:\\"});
    ASSERT_TRUE(server.WaitFor("\r\n>"));
    EXPECT_EQ(server.Command("s"), "C:\\\r\n");
    server.Send("q");
    EXPECT_EQ(server.Wait(), 0);
}

TEST(ServerProgram, GeneratedPassFileLogsInWithoutAPrompt) {
    TempDir dir;
    // Only the program's own folder or the scratch folder receive the pass file; the scratch folder is
    // used when the program's folder already has a directory of that name, which keeps the build tree
    // clean here.
    std::wstring blocker = testing::TestProgramDir() + L"tarnserver.passfile";
    bool blocked = CreateDirectoryW(blocker.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
    ASSERT_TRUE(blocked);
    std::wstring passFile = dir.Path() + L"tarnserver.passfile";
    {
        ServerProcess server({L"-password=pw", L"-port=" + W(FreePort()), L"-scratchdir=" + dir.Path()});
        ASSERT_TRUE(server.WaitFor("\r\n>"));
        EXPECT_EQ(server.Command("g"), ToAnsi(passFile) + " generated\r\n");
        std::string content = testing::ReadAll(passFile);
        EXPECT_EQ(content.size(), 32u);
        EXPECT_EQ(content.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(server.Command("g"), ToAnsi(passFile) + " generated\r\n");
        server.Send("q");
        EXPECT_EQ(server.Wait(), 0);
    }
    {
        ServerProcess server({L"-passfile=" + passFile, L"-port=" + W(FreePort())});
        ASSERT_TRUE(server.WaitFor("\r\n>"));
        EXPECT_EQ(server.Output().find("password"), std::string::npos);
        EXPECT_EQ(server.Command("g"), ToAnsi(passFile) + " generated\r\n");
        server.Send("q");
        EXPECT_EQ(server.Wait(), 0);
    }
    RemoveDirectoryW(blocker.c_str());
}

TEST(ServerProgram, PromptsForThePasswordOnItsInput) {
    ServerProcess server({L"-port=" + W(FreePort())});
    ASSERT_TRUE(server.WaitFor("Connection Profile password <press Enter for no password>: "));
    server.Send("pw");
    ASSERT_TRUE(server.WaitFor("\r\n>"));
    EXPECT_EQ(server.Output().find("Warning"), std::string::npos);
    server.Send("q");
    EXPECT_EQ(server.Wait(), 0);
}

TEST(ServerProgram, EndOfInputKeepsTheServerRunningWithoutSpinning) {
    ServerProcess server({L"-password=pw", L"-port=" + W(FreePort())});
    ASSERT_TRUE(server.WaitFor("\r\n>"));
    server.CloseInput();
    auto cpu = [&] {
        FILETIME created, exited, kernel, user;
        GetProcessTimes(server.Handle(), &created, &exited, &kernel, &user);
        auto ticks = [](FILETIME t) { return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
        return ticks(kernel) + ticks(user);
    };
    Sleep(300);
    ULONGLONG before = cpu();
    Sleep(2000);
    EXPECT_EQ(WaitForSingleObject(server.Handle(), 0), DWORD(WAIT_TIMEOUT));
    // Blocked, the program uses no processor time at all; a loop spinning on the closed input would
    // use a good share of the two seconds even on a busy machine. (Units of 100 ns.)
    EXPECT_LT(cpu() - before, 3000000ULL);
}

}  // namespace
}  // namespace tarn
