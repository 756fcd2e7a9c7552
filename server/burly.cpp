#include "burly.h"

#include <atomic>

namespace tarn {

namespace {
std::atomic<TBurly*> current{nullptr};
}

TBurly::TBurly() { Init(); }
TBurly::~TBurly() = default;

void TBurly::Init() {}

bool TBurly::SetSystemRoot(TranslateFileType fileType, const std::wstring& sysRootDir,
                           const std::wstring& extraFileRootDir) {
    FExtraFileRootDir = extraFileRootDir;
    auto setRoot = FSetSystemRoot_func[fileType == TranslateFileType::tftDll ? 0 : 1];
    if (!setRoot) return true;
    return setRoot(sysRootDir.c_str()) != 0;
}

std::wstring TBurly::GetTranslateErrors() const {
    for (auto errors : FGetTranslateErrors_func)
        if (errors) return errors();
    return FLastError;
}

TBurly* TBurly::Current() { return current.load(); }
void TBurly::SetCurrent(TBurly* holder) { current = holder; }

}  // namespace tarn
