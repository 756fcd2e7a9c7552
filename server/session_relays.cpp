// Debugger relays: gdb and lldb started for the client, their machine-interface text passed through.
#include <thread>

#include "debugger_relays.h"
#include "server_configuration.h"
#include "server_methods.h"
#include "server_strings.h"
#include "text.h"

namespace tarn {

namespace {
constexpr std::int32_t kErrRelay = 16;
}

std::shared_ptr<TGDBKernel> TServerMethods::FindKernel(std::int32_t Id) {
    auto relay = FindKernelById(Id);
    if (!relay) FLastError = FormatText(res::InvalidGDBKernelId, {IntToStr(Id)});
    return relay;
}

bool TServerMethods::GDBStart(const std::wstring& LauncherPath, std::int32_t, bool LLDBKernel, std::int32_t& Id,
                              std::int64_t&, std::int64_t& Capabilities) {
    bool result = false;
    Guarded([&] {
        std::shared_ptr<TGDBKernel> relay;
        if (!LauncherPath.empty())
            relay = std::make_shared<TGDBKernel>(LauncherPath, L"");
        else if (LLDBKernel)
            relay = std::make_shared<TLLDBKernel>(FConfig.LLDB(), L"");
        else
            relay = std::make_shared<TGDBKernel>(FConfig.GDB(), L"");
        if (relay->Start(LLDBKernel)) {
            Capabilities = relay->Capabilities();
            Id = RegisterKernel(std::move(relay));
            result = true;
        } else {
            SetLastError(relay->GetLastError(false), 7);
        }
    });
    return result;
}

bool TServerMethods::GDBStop(std::int32_t Id) {
    bool result = false;
    Guarded([&] {
        auto relay = FindKernel(Id);
        if (!relay) return;
        // Out of the table first, so no other call finds a relay that is going away.
        UnlinkKernel(Id);
        relay->Stop();
        while (relay->ReplyBusy()) {
            std::this_thread::yield();
            Sleep(2);
        }
        relay.reset();
        result = true;
    });
    return result;
}

bool TServerMethods::GDBInterrupt(std::int32_t Id, std::int32_t Pid) {
    bool result = false;
    Guarded([&] {
        if (auto relay = FindKernel(Id)) {
            relay->Interrupt(Pid);
            result = true;
        }
    });
    return result;
}

bool TServerMethods::GDBLog(std::int32_t Id, const std::wstring& Value, bool IncludeCRLF) {
    bool result = false;
    Guarded([&] {
        if (auto relay = FindKernel(Id)) {
            relay->Log(Value, IncludeCRLF);
            result = true;
        }
    });
    return result;
}

bool TServerMethods::GDBTerminate(std::int32_t Id, std::int32_t Pid) {
    bool result = false;
    Guarded([&] {
        if (auto relay = FindKernel(Id)) result = relay->Terminate(Pid);
    });
    return result;
}

bool TServerMethods::GDBSendRequest(std::int32_t Id, const std::wstring& Request) {
    bool result = false;
    Guarded([&] {
        if (auto relay = FindKernel(Id)) result = relay->SendRequest(Request);
    });
    return result;
}

bool TServerMethods::GDBGetReply(std::int32_t Id, std::wstring& Reply) {
    bool result = false;
    Guarded([&] {
        if (auto relay = FindKernel(Id)) result = relay->GetReply(Reply);
    });
    return result;
}

std::wstring TServerMethods::GDBGetLastError(std::int32_t Id, bool ReadError, std::int32_t& ErrorCode) {
    ErrorCode = kErrRelay;
    try {
        if (auto relay = FindKernelById(Id)) return relay->GetLastError(ReadError);
        return FLastError;
    } catch (const std::exception& e) {
        return FromUtf8(e.what());
    }
}

}  // namespace tarn
