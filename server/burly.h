#pragma once
// The holder of an optional path-translation plug-in for two kinds of files (libraries and headers).
// This server loads no plug-in, so every entry point stays empty and the holder only keeps the
// extra-files root it is given. One holder serves the whole server.

#include <string>

namespace tarn {

enum class TranslateFileType { tftDll, tftHeader };

class TBurly {
public:
    TBurly();
    ~TBurly();

    // Would load the plug-ins; there are none.
    void Init();
    // Keeps the extra-files root and hands the system root to the plug-in of that file type when one is
    // loaded; true when there is none to refuse it.
    bool SetSystemRoot(TranslateFileType fileType, const std::wstring& sysRootDir,
                       const std::wstring& extraFileRootDir);
    std::wstring GetTranslateErrors() const;
    const std::wstring& ExtraFileRootDir() const { return FExtraFileRootDir; }

    // The server's holder, made at start-up and freed at shutdown; null outside that time.
    static TBurly* Current();
    static void SetCurrent(TBurly* holder);

private:
    using TInitializeFunc = int (*)();
    using TSetSystemRootFunc = int (*)(const wchar_t*);
    using TTranslateFunc = int (*)(const wchar_t*, wchar_t*, int);
    using TTranslateExFunc = int (*)(const wchar_t*, const wchar_t*, wchar_t*, int);
    using TTranslationNeededFunc = int (*)(const wchar_t*);
    using TGetTranslateErrorsFunc = const wchar_t* (*)();

    std::wstring FName[2];
    void* FHandle[2] = {nullptr, nullptr};
    std::wstring FLastError;
    std::wstring FExtraFileRootDir;
    TInitializeFunc FInitialize_func[2] = {nullptr, nullptr};
    TSetSystemRootFunc FSetSystemRoot_func[2] = {nullptr, nullptr};
    TTranslateFunc FTranslate_func[2] = {nullptr, nullptr};
    TTranslateExFunc FTranslateEx_func[2] = {nullptr, nullptr};
    TTranslationNeededFunc FTranslationNeeded_func[2] = {nullptr, nullptr};
    TGetTranslateErrorsFunc FGetTranslateErrors_func[2] = {nullptr, nullptr};
};

}  // namespace tarn
