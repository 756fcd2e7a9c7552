// The host's message and progress callbacks as the lower layers of the compiler call them.

#include "host_callbacks.h"

#include "diagnostics.h"

ProcessState processState = {0};
std::uint8_t tamblorFlag = 0;
bool uiMsgMuted = false;

namespace {
const HostCallbacks* hostTable = nullptr;
}

void InstallHostCallbacks(const HostCallbacks* table) { hostTable = table; }
const HostCallbacks* InstalledHostCallbacks() { return hostTable; }

UIHostHandle UIMLMsg(UIHostHandle parent, std::uint8_t kind, std::int32_t number, const char* fileName,
                     std::int32_t line, std::int32_t startCol, std::int32_t endCol, const char* text) {
    if (!hostTable || uiMsgMuted || !hostTable->mlMsg) return nullptr;
    return hostTable->mlMsg(parent, kind, number, fileName, line, startCol, endCol, text);
}

void UIMsg(std::uint8_t kind, std::int32_t number, const char* fileName, std::int32_t line, std::int32_t startCol,
           std::int32_t endCol, const char* text) {
    if (hostTable && hostTable->msg) hostTable->msg(kind, number, fileName, line, startCol, endCol, text);
}

void UIProgress(int kind, const char* fileName, std::int32_t line) {
    if (hostTable && hostTable->progress && hostTable->progress(kind, fileName, line) != 0) Terminate(kMsgUserBreak);
}

void ResetHost() {
    hostTable = nullptr;
    processState = {0};
    tamblorFlag = 0;
    uiMsgMuted = false;
}
