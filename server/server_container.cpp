#include "server_container.h"

#include "errors.h"
#include "method_table.h"
#include "rpc_server.h"
#include "server_configuration.h"
#include "server_methods.h"
#include "server_strings.h"
#include "tcp_server.h"
#include "text.h"

namespace tarn {

TServerContainer::TServerContainer(TServerConfiguration& config) : config_(config) {}

TServerContainer::~TServerContainer() {
    Stop();
    Cleanup();
}

void TServerContainer::Init() {
    std::lock_guard<std::mutex> lock(clientsLock_);
    clients_ = std::make_unique<std::vector<std::pair<const void*, std::wstring>>>();
}

void TServerContainer::Cleanup() {
    std::lock_guard<std::mutex> lock(clientsLock_);
    clients_.reset();
}

void TServerContainer::AddClient(const void* id, const std::wstring& address) {
    std::lock_guard<std::mutex> lock(clientsLock_);
    if (!clients_) throw Exception(L"The client table does not exist", L"EListError");
    for (auto& entry : *clients_)
        if (entry.first == id) throw Exception(L"Duplicates not allowed", L"EListError");
    clients_->emplace_back(id, address);
}

void TServerContainer::RemoveClient(const void* id) {
    std::lock_guard<std::mutex> lock(clientsLock_);
    if (!clients_) return;
    std::erase_if(*clients_, [id](const auto& entry) { return entry.first == id; });
}

std::vector<std::wstring> TServerContainer::ClientAddresses() {
    std::lock_guard<std::mutex> lock(clientsLock_);
    std::vector<std::wstring> addresses;
    if (clients_)
        for (auto& entry : *clients_) addresses.push_back(entry.second);
    return addresses;
}

bool TServerContainer::DSAuthenticationManagerUserAuthenticate(const std::wstring& user,
                                                               const std::wstring& password) const {
    return user.empty() && password == config_.Password();
}

std::unique_ptr<TServerMethods> TServerContainer::DSServerClassGetClass() {
    return std::make_unique<TServerMethods>(*this, config_);
}

void TServerContainer::DSServerClassPrepare(TServerMethods& session, const std::string& alias) const {
    if (!session.IsCallAllowed(alias)) throw std::runtime_error(ToUtf8(res::Unauthorized));
}

void TServerContainer::Start() {
    platform::rpc::ServerHooks hooks;
    hooks.authenticate = [this](const std::string& user, const std::string& password) {
        return DSAuthenticationManagerUserAuthenticate(FromUtf8(user), FromUtf8(password));
    };
    hooks.createSession = [this] { return DSServerClassGetClass(); };
    hooks.prepare = [this](platform::rpc::Session& session, const std::string& alias) {
        DSServerClassPrepare(static_cast<TServerMethods&>(session), alias);
    };
    try {
        if (!sockets_) sockets_ = std::make_unique<platform::SocketLibrary>();
        transport_ = std::make_unique<platform::rpc::Server>(kServerClassName, ServerMethodTable(), std::move(hooks));
        transport_->Start(config_.Port());
    } catch (const platform::SocketError& e) {
        transport_.reset();
        throw Exception(FromAnsi(e.what()), L"ESocketError");
    }
}

int TServerContainer::Port() const { return transport_ ? transport_->Port() : 0; }

void TServerContainer::Stop() {
    if (transport_) transport_->Stop();
    transport_.reset();
}

}  // namespace tarn
