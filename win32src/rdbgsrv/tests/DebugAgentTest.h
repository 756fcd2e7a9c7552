// What the end-to-end tests share: tarnserver started in the test's folder with a debug port, its
// debug agent (the listener) asked for through the server's Debug method, and a remote host connected
// to that agent through the client library.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DbkRemoteManager.h"
#include "RemoteFixtures.h"
#include "memory_console.h"
#include "server_process.h"
#include "session_client.h"
#include "tcp_server.h"

class DebugAgentTest : public ::testing::Test {
protected:
    // The folder holds tarnserver.exe and rellisten.exe; conn is the connected host's connection.
    void connectThroughServer() {
        ASSERT_NO_FATAL_FAILURE(startAgent());
        session = new RemoteTestSession;
        ASSERT_NO_FATAL_FAILURE(connectToAgent());
    }

    // Starts the server with a debug port and asks it for the agent as a client whose connection
    // comes from the local address source (the system's choice when empty).
    void startAgent(const std::string& source = {}) {
        int serverPort = tarn::testing::FreePort();
        // A port just freed may be handed out again: the client would then wait for the listener's
        // answer from the server.
        do debugPort = tarn::testing::FreePort();
        while (debugPort == serverPort);
        server = std::make_unique<tarn::testing::ServerProcess>(
            std::vector<std::wstring>{L"-password=pw", L"-port=" + std::to_wstring(serverPort),
                                      L"-scratchdir=" + dir.Path() + L"scratch",
                                      L"-debugport=" + std::to_wstring(debugPort)},
            dir.Path() + L"tarnserver.exe");
        ASSERT_TRUE(server->WaitFor("\r\n>")) << server->Output();
        rpc = tarn::testing::AuthorizedClient(serverPort, "127.0.0.1", {}, source);
        ASSERT_NO_FATAL_FAILURE(askForAgent());
    }

    // A new client connection to the agent on debugPort; conn is its connection.
    void connectToAgent() {
        manager = std::make_unique<DbkRemoteManager>(session, session->wnd);
        // The listener may still be starting: no host until it listens (two minutes at most). A
        // refused connection costs little, so it is tried again soon: the listener's start is what
        // the test waits for. Under wine a listener sometimes cannot make its window and ends at
        // once; every ten seconds the client then asks again, and the server replaces the ended agent.
        constexpr DWORD limitMs = 120000, askAgainMs = 10000, retryMs = 20;
        std::string text = "tcp://127.0.0.1:" + std::to_string(debugPort);
        DbkRemoteHost* host = nullptr;
        const DWORD start = GetTickCount();
        DWORD asked = start;
        while (!(host = manager->connectToHost(1, text.c_str(), "")) && GetTickCount() - start < limitMs) {
            Sleep(retryMs);
            if (GetTickCount() - asked >= askAgainMs) {
                asked = GetTickCount();
                ASSERT_NO_FATAL_FAILURE(askForAgent());
            }
        }
        ASSERT_NE(host, nullptr) << traces() << server->Output();
        EXPECT_NE(host->hostId, DbkHostId_local);
        conn = host->rdbgConn;
        ASSERT_NE(conn, nullptr);
        ASSERT_TRUE(conn->apiStream);
    }

    void askForAgent() {
        platform::rpc::Json agent =
            tarn::testing::Call(*rpc, "Debug", {{"UserName", "u"}, {"Proc32", true}, {"SocketId", 0}, {"ClientId", 1}});
        ASSERT_EQ(agent["Result"], true) << tarn::testing::LastError(*rpc).first;
        ASSERT_EQ(agent["Port"], debugPort);
    }

    // The traces of the listener and its workers in the folder's "trace", shown when a test fails.
    std::string traces() const {
        std::string all;
        WIN32_FIND_DATAA fd;
        const std::wstring wide = dir.Path() + L"trace\\";
        const std::string tdir(wide.begin(), wide.end());
        HANDLE h = FindFirstFileA((tdir + "*.log").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) return all;
        do {
            std::ifstream in(tdir + fd.cFileName);
            all += std::string("==== ") + fd.cFileName + "\n";
            for (std::string line; std::getline(in, line);) all += line + "\n";
        } while (FindNextFileA(h, &fd));
        FindClose(h);
        return all;
    }

    platform::SocketLibrary sockets;
    tarn::testing::TempDir dir;
    int debugPort = 0;
    bool ended = false;
    std::unique_ptr<tarn::testing::ServerProcess> server;
    std::unique_ptr<platform::rpc::Client> rpc;
    RemoteTestSession* session = nullptr;
    std::unique_ptr<DbkRemoteManager> manager;
    RDbgConn* conn = nullptr;
};
