#pragma once
// The server's assembly: the remote-method transport on the configured port and the client table
// (session object -> the address text its client sent at login).

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class SocketLibrary;
namespace rpc {
class Server;
}
}  // namespace platform

namespace tarn {

class TServerConfiguration;
class TServerMethods;

class TServerContainer {
public:
    explicit TServerContainer(TServerConfiguration& config);
    ~TServerContainer();

    void Init();     // creates the client table
    void Cleanup();  // frees it

    // Enters a session; a second entry for the same session is an error.
    void AddClient(const void* id, const std::wstring& address);
    // Removes a session's entry; no error when absent.
    void RemoveClient(const void* id);
    // The address texts in the order the clients logged in; read under the table's lock.
    std::vector<std::wstring> ClientAddresses();

    // Connection authentication: an empty user name and the stored password digest.
    bool DSAuthenticationManagerUserAuthenticate(const std::wstring& user, const std::wstring& password) const;
    // The session object of a new connection (life cycle: one per connection).
    std::unique_ptr<TServerMethods> DSServerClassGetClass();
    // Runs before every call of a session; raises "Unauthorized user, ..." to refuse it.
    void DSServerClassPrepare(TServerMethods& session, const std::string& alias) const;

    // Starts the transport on the configured port; a port that cannot be bound raises.
    void Start();
    // The port the transport listens on (0 before Start).
    int Port() const;
    // Closes the transport and ends every session.
    void Stop();

private:
    TServerConfiguration& config_;
    std::unique_ptr<platform::SocketLibrary> sockets_;
    std::unique_ptr<platform::rpc::Server> transport_;
    std::mutex clientsLock_;
    std::unique_ptr<std::vector<std::pair<const void*, std::wstring>>> clients_;
};

}  // namespace tarn
