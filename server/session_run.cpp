// Running programs, the environment methods and the SDK path.
#include <windows.h>

#include "burly.h"
#include "files.h"
#include "process_runner.h"
#include "server_configuration.h"
#include "server_methods.h"
#include "server_strings.h"
#include "text.h"

namespace tarn {

bool TServerMethods::RunProcess(const std::wstring& Dir, const std::wstring& Name, const std::wstring& WorkDir,
                                TRunOptions& options) {
    bool result = false;
    Guarded([&] {
        options.program = BuildTargetPath(Dir, Name);
        options.programCheck = GetLongPath(options.program);
        options.workDir.clear();
        if (!WorkDir.empty()) {
            std::wstring dir = ResolveDir(WorkDir);
            if (DirectoryExists(dir)) options.workDir = dir;
        }
        TRunError error;
        result = tarn::RunProcess(options, FConfig.IsVerbose(), error);
        if (!result) SetLastError(error.text, error.number);
    });
    return result;
}

bool TServerMethods::Run(const std::wstring& Dir, const std::wstring& Name, const std::wstring& Params,
                         const std::wstring& WorkDir, const TJSONArray& EnvList, const std::wstring& Launcher,
                         const std::wstring&, std::int32_t& Pid, std::wstring& CommandFile, TDBXCallback*) {
    CommandFile.clear();
    TRunOptions options;
    options.params = Params;
    options.launcher = Launcher;
    options.envList = EnvList;
    options.onStarted = [&Pid](HANDLE, DWORD, DWORD processId) { Pid = std::int32_t(processId); };
    return RunProcess(Dir, Name, WorkDir, options);
}

bool TServerMethods::RunAndDelete(const std::wstring& path) {
    // Making the file executable needs nothing on this platform.
    TRunOptions options;
    options.wait = true;
    bool result = RunProcess(L"", path, L"", options);
    Guarded([&] { DeleteFileW(GetLongPath(BuildTargetPath(L"", path)).c_str()); });
    return result;
}

std::wstring TServerMethods::GetEnv(const std::wstring& Name) {
    std::wstring value;
    Guarded([&] {
        DWORD n = GetEnvironmentVariableW(Name.c_str(), nullptr, 0);
        if (n == 0) return;
        std::wstring buffer(n, L'\0');
        n = GetEnvironmentVariableW(Name.c_str(), buffer.data(), n);
        buffer.resize(n < buffer.size() ? n : buffer.size());
        value = buffer;
    });
    return value;
}

TJSONArray TServerMethods::GetEnvEx() {
    TJSONArray list;
    Guarded([&] {
        nlohmann::json array = nlohmann::json::array();
        for (auto& [name, value] : ServerEnvironment()) {
            array.push_back(ToUtf8(name));
            array.push_back(ToUtf8(value));
        }
        list = std::move(array);
    });
    return list;
}

bool TServerMethods::SetEnvEx(const std::wstring& Name, const std::wstring& Value) {
    bool result = false;
    Guarded([&] { result = SetEnvironmentVariableW(Name.c_str(), Value.c_str()) != 0; });
    return result;
}

bool TServerMethods::SetSDKPath(const std::wstring& SDKPath, std::wstring& SDKPathEx) {
    bool result = false;
    Guarded([&] {
        SDKPathEx.clear();
        std::wstring path = ExpandRemotePath(SDKPath);
        if (!path.empty() && !DirectoryExists(GetLongPath(path))) {
            SetLastError(FormatText(res::SDKDirectoryDoesNotExist, {path}), 5);
            return;
        }
        if (!path.empty()) path = IncludeTrailingPathDelimiter(path);
        TBurly* holder = TBurly::Current();
        result = holder ? holder->SetSystemRoot(TranslateFileType::tftHeader, path, L"") : true;
    });
    return result;
}

}  // namespace tarn
