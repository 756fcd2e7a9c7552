#include "session_client.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "password_digest.h"
#include "server_process.h"
#include "text.h"

namespace tarn::testing {

using platform::rpc::Client;
using platform::rpc::Json;

namespace {
std::string Digest(const std::string& text) {
    return ToUtf8(PasswordDigestWith(FromUtf8(text), kDefaultDigestKey, kDefaultDigestSuffix));
}
}  // namespace

std::unique_ptr<Client> AuthorizedClient(int port, const std::string& address, const std::string& name,
                                         const std::string& source) {
    auto c = Client::Connect("127.0.0.1", port, source);
    EXPECT_TRUE(c->Authenticate("", Digest(Digest("pw"))).ok);
    if (!name.empty()) Call(*c, "SetName", {{"Name", name}});
    std::string challenge;
    auto r =
        c->Call("TServerMethods.SetAddress", {{"Address", address}, {"AuthenticationCallback", {{"callback", "auth"}}}},
                [&](const std::string&, const Json& value) -> std::optional<Json> {
                    if (challenge.empty()) {
                        challenge = value.get<std::string>();
                        return Json("x");
                    }
                    return Json(Digest(challenge + "x" + challenge + address));
                });
    EXPECT_TRUE(r.ok) << r.message;
    return c;
}

Json Call(Client& c, const std::string& method, const Json& params) {
    auto r = c.Call("TServerMethods." + method, params);
    EXPECT_TRUE(r.ok) << method << ": " << r.message;
    return r.result;
}

std::pair<std::string, int> LastError(Client& c) {
    Json r = Call(c, "GetLastError");
    return {r.value("Result", std::string()), r.value("ErrorCode", 0)};
}

bool CopyTestProgram(const std::wstring& name, const std::wstring& target) {
    return CopyFileW((TestProgramDir() + name).c_str(), target.c_str(), FALSE) != 0;
}

std::string WaitForFile(const std::wstring& file, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES) {
            HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                std::string bytes;
                char buffer[65536];
                DWORD got;
                while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
                CloseHandle(h);
                return bytes;
            }
        }
        Sleep(20);
    }
    return {};
}

std::vector<std::string> RecordValues(const std::string& record, const std::string& key) {
    std::vector<std::string> values;
    std::size_t pos = 0;
    while (pos < record.size()) {
        std::size_t end = record.find('\n', pos);
        if (end == std::string::npos) end = record.size();
        std::string line = record.substr(pos, end - pos);
        if (line.rfind(key + "=", 0) == 0) values.push_back(line.substr(key.size() + 1));
        pos = end + 1;
    }
    return values;
}

}  // namespace tarn::testing
