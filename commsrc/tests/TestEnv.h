// Environment and temporary-directory helpers for the tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <cstdlib>
#endif
#include <cstring>

// A null value removes the variable. On Windows the value is decoded from UTF-8, while the name is
// widened byte by byte and so has to be plain ASCII.
inline void setEnv(const char* name, const char* value) {
#ifdef _WIN32
    std::wstring n(name, name + std::strlen(name));
    if (!value) {
        SetEnvironmentVariableW(n.c_str(), nullptr);
        return;
    }
    // With -1 as the length, the count includes the terminating null; c_str() below stops there.
    int len = MultiByteToWideChar(CP_UTF8, 0, value, -1, nullptr, 0);
    std::wstring v(size_t(len), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, value, -1, v.data(), len);
    SetEnvironmentVariableW(n.c_str(), v.c_str());
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

class TempDir {
public:
    TempDir() {
        // Shared by the objects of this process, so two of them get different names.
        static int serial = 0;
        auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path = base / ("commsrc_test_" +
                           std::to_string(
#ifdef _WIN32
                               GetCurrentProcessId()
#else
                               getpid()
#endif
                                   ) +
                           "_" + std::to_string(++serial));
            // False means that the name is taken, perhaps by a leftover of an earlier process with
            // the same id; the next serial is then tried.
            if (std::filesystem::create_directory(path)) break;
        }
    }
    ~TempDir() {
        // Takes the error instead of an exception, which must not leave a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string str() const { return path.string(); }
    std::filesystem::path path;
};

// Binary mode keeps line ends as they are. A file that cannot be opened reads as empty.
inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces the contents of an existing file.
inline void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}
