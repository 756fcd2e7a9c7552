// The listener against Windows behaviour that bit the server: inherited sockets.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "tcp_server.h"

namespace platform {
namespace {

bool PortIsFree(int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    BOOL on = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(port));
    bool ok = bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    closesocket(s);
    return ok;
}

// A program started with inherited handles while the server runs must not keep its port open once
// the server has stopped.
TEST(TcpServer, ChildrenStartedWithInheritedHandlesDoNotHoldThePort) {
    SocketLibrary sockets;
    TcpServer server([](TcpConnection&) {});
    server.Start(0);
    int port = server.BoundPort();
    auto client = TcpConnection::Connect("127.0.0.1", port);

    // The child waits for a line on a pipe the test holds.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childIn, toChild;
    ASSERT_TRUE(CreatePipe(&childIn, &toChild, &inherit, 0));
    SetHandleInformation(toChild, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = childIn;
    PROCESS_INFORMATION pi{};
    wchar_t command[] = L"cmd.exe /c set /p x=";
    ASSERT_TRUE(CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
    CloseHandle(childIn);

    client.reset();
    server.Stop();
    EXPECT_TRUE(PortIsFree(port));

    DWORD written;
    WriteFile(toChild, "\r\n", 2, &written, nullptr);
    CloseHandle(toChild);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

}  // namespace
}  // namespace platform
