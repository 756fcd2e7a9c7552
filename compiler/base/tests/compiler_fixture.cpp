// Shared test scaffolding: a clean compiler state per test and a host that records its messages.

#include "compiler_fixture.h"

namespace {

RecordingHost* current = nullptr;

UIHostHandle RecordMl(UIHostHandle parent, std::uint8_t kind, std::int32_t number, const char* fileName,
                      std::int32_t line, std::int32_t startCol, std::int32_t endCol, const char* text) {
    current->messages.push_back({reinterpret_cast<std::uintptr_t>(parent), kind, number, fileName ? fileName : "", line,
                                 startCol, endCol, text, false});
    return reinterpret_cast<UIHostHandle>(static_cast<std::uintptr_t>(current->messages.size()));
}

void RecordSingle(std::uint8_t kind, std::int32_t number, const char* fileName, std::int32_t line,
                  std::int32_t startCol, std::int32_t endCol, const char* text) {
    current->messages.push_back({0, kind, number, fileName ? fileName : "", line, startCol, endCol, text, true});
}

int Progress(int, const char*, std::int32_t) {
    if (current->cancelAfter < 0) return 0;
    return current->cancelAfter-- == 0 ? 1 : 0;
}

int RunBody(void* arg) {
    (*static_cast<const std::function<void()>*>(arg))();
    return 0;
}

}  // namespace

RecordingHost::RecordingHost() : table_{RecordMl, RecordSingle, Progress} { Install(); }

void RecordingHost::Install() {
    current = this;
    InstallHostCallbacks(&table_);
}

RecordingHost::~RecordingHost() {
    InstallHostCallbacks(nullptr);
    current = nullptr;
}

int Protected(const std::function<void()>& body) {
    return UnwindProtect(RunBody, const_cast<std::function<void()>*>(&body));
}
