// The host's message and progress callbacks as the lower layers of the compiler call them.

#include "host_callbacks.h"

#include "diagnostics.h"

const HostCallbackTable* callbacks = nullptr;
ProcessState processState = {};
std::uint8_t tamblorFlag = 0;
std::uint8_t silentBackgroundCompile = 0;
std::int32_t compiledLineTotal = 0;

void InstallHostCallbacks(const HostCallbackTable* table) { callbacks = table; }

UIHostHandle UIMLMsg(UIHostHandle parent, std::uint8_t kind, std::int32_t number, const char* fileName,
                     std::int32_t line, std::int32_t startCol, std::int32_t endCol, const char* text) {
    if (!callbacks || silentBackgroundCompile || !callbacks->hostMultiLineMessage) return nullptr;
    return callbacks->hostMultiLineMessage(kind, number, fileName, line, startCol, endCol, text, parent);
}

void UIMsg(std::uint8_t kind, std::int32_t number, const char* fileName, std::int32_t line, std::int32_t startCol,
           std::int32_t endCol, const char* text) {
    if (callbacks && !silentBackgroundCompile && callbacks->hostMessage)
        callbacks->hostMessage(kind, number, fileName, line, startCol, endCol, text);
}

void UIProgress(std::uint8_t kind, const char* fileName, std::int32_t count) {
    if (callbacks && callbacks->hostProgress && callbacks->hostProgress(kind, fileName, count, compiledLineTotal) != 0)
        Terminate(kMsgUserBreak);
}

std::int32_t UIImplicitPackageBuild(const char* packageName) {
    if (!callbacks || !callbacks->hostImplicitPackageBuild) return 0;
    return callbacks->hostImplicitPackageBuild(packageName);
}

void ResetHost() {
    callbacks = nullptr;
    processState = {};
    tamblorFlag = 0;
    silentBackgroundCompile = 0;
    compiledLineTotal = 0;
}
