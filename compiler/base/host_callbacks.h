// The host's callbacks as the compiler's lower layers use them: message delivery and progress.
// Without an installed table messages go nowhere.
#pragma once

#include <cstdint>

using UIHostHandle = void*;

struct HostCallbacks {
    // A message; the result is a handle that continuation lines pass back as parent.
    UIHostHandle (*mlMsg)(UIHostHandle parent, std::uint8_t kind, std::int32_t number, const char* fileName,
                          std::int32_t line, std::int32_t startCol, std::int32_t endCol, const char* text);
    // A single-line message without a result.
    void (*msg)(std::uint8_t kind, std::int32_t number, const char* fileName, std::int32_t line, std::int32_t startCol,
                std::int32_t endCol, const char* text);
    // Progress (kind 1 progress, 3 end of file); non-zero asks to cancel the compilation.
    int (*progress)(int kind, const char* fileName, std::int32_t line);
};

// Evaluator process record: state 0 compiling, 1 done, 2 process started, 3 evaluating.
struct ProcessState {
    std::uint8_t state;
};
extern ProcessState processState;

// Non-zero while code insight runs.
extern std::uint8_t tamblorFlag;

// Set while messages must not reach the host.
extern bool uiMsgMuted;

// Installs the host's table (null removes it); the table must outlive its installation.
void InstallHostCallbacks(const HostCallbacks* table);
const HostCallbacks* InstalledHostCallbacks();

UIHostHandle UIMLMsg(UIHostHandle parent, std::uint8_t kind, std::int32_t number, const char* fileName,
                     std::int32_t line, std::int32_t startCol, std::int32_t endCol, const char* text);
void UIMsg(std::uint8_t kind, std::int32_t number, const char* fileName, std::int32_t line, std::int32_t startCol,
           std::int32_t endCol, const char* text);
// Reports progress; a request to cancel ends the compilation as a user break.
void UIProgress(int kind, const char* fileName, std::int32_t line);

void ResetHost();
