// Debug agents: one listener per client key.
#include "debug_agents.h"
#include "server_configuration.h"
#include "server_methods.h"
#include "server_strings.h"
#include "text.h"

namespace tarn {

bool TServerMethods::Debug(const std::wstring& UserName, bool, std::int32_t, std::int32_t ClientId, std::int32_t& Port,
                           std::int32_t& Id) {
    bool running = false;
    Guarded([&] {
        if (FConfig.DebugWithPort()) {
            Port = FConfig.DebugPort();
            if (Port == 0) Port = FindFreePort();
            if (Port == 0) Port = TServerConfiguration::DefaultDebugPort;
        }
        // The agent serves the address this session's connection comes from, not the one the client
        // gave in SetAddress.
        running =
            StartDebugAgent(FConfig, IntToStr(ClientId) + L"@" + FAddress, FromUtf8(PeerAddress()), UserName, Port, Id);
        // The reason is this call's own: an older failure of the session must not stand for it.
        if (!running) SetLastError(FormatText(res::UnableToCreateProcess, {FConfig.DebugAgent32()}), 7);
    });
    return running;
}

bool TServerMethods::GetDebugWithPort() { return FConfig.DebugWithPort(); }

}  // namespace tarn
