#include "server_container.h"

#include "errors.h"
#include "server_configuration.h"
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

void TServerContainer::Start() {
    try {
        if (!sockets_) sockets_ = std::make_unique<platform::SocketLibrary>();
        transport_ = std::make_unique<platform::TcpServer>([](platform::TcpConnection&) {});
        transport_->Start(config_.Port());
    } catch (const platform::SocketError& e) {
        transport_.reset();
        throw Exception(FromAnsi(e.what()), L"ESocketError");
    }
}

void TServerContainer::Stop() {
    if (transport_) transport_->Stop();
    transport_.reset();
}

}  // namespace tarn
