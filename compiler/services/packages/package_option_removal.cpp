// Splitting the package options off a command line.

#include "package_option_removal.h"

#include <cstring>
#include <string>

#include "memory.h"

namespace {

constexpr char kCtrlZ = 26;

bool AtEnd(char c) { return c == '\0' || c == kCtrlZ; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char* Allocated(const std::string& text) {
    auto* out = static_cast<char*>(MemAlloc(text.size() + 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

bool IsPackageOption(const std::string& token) {
    return token.size() >= 3 && (token[0] == '-' || token[0] == '/') && (token[1] == 'L' || token[1] == 'l') &&
           (token[2] == 'U' || token[2] == 'u');
}

// One token from p: its text as written goes to raw, without its quotes to plain; returns the
// first character after it.
const char* ScanToken(const char* p, std::string& raw, std::string& plain) {
    const char* start = p;
    while (!AtEnd(*p) && !IsSpace(*p)) {
        char c = *p;
        if (c != '"' && c != '\'') {
            plain.push_back(c);
            ++p;
            continue;
        }
        char quote = c;
        ++p;
        while (!AtEnd(*p) && *p != '\r' && *p != '\n') {
            if (quote == '"' && *p == '\\') {
                const char* run = p;
                while (*p == '\\') ++p;
                plain.append(run, static_cast<std::size_t>(p - run));
                // An odd run of backslashes keeps the quote after it as a character of the token.
                if (*p == '"' && (p - run) % 2 == 1) {
                    plain.push_back('"');
                    ++p;
                }
                continue;
            }
            if (*p == quote) {
                if (quote == '\'' && p[1] == '\'') {
                    plain.push_back('\'');
                    p += 2;
                    continue;
                }
                ++p;
                break;
            }
            plain.push_back(*p++);
        }
    }
    raw.assign(start, static_cast<std::size_t>(p - start));
    return p;
}

}  // namespace

char* RemovePackageOption(const char* commandLine, char** packageList) {
    std::string line;
    std::string packages;
    bool anyPackage = false;
    const char* p = commandLine ? commandLine : "";
    while (!AtEnd(*p)) {
        if (IsSpace(*p)) {
            line.push_back(*p++);
            continue;
        }
        if (*p == ';') {
            const char* start = p;
            while (!AtEnd(*p) && *p != '\n') ++p;
            line.append(start, static_cast<std::size_t>(p - start));
            continue;
        }
        std::string raw;
        std::string plain;
        p = ScanToken(p, raw, plain);
        if (IsPackageOption(plain)) {
            if (anyPackage) packages.push_back(';');
            packages += plain.substr(3);
            anyPackage = true;
        } else {
            line += raw;
        }
    }
    if (packageList) *packageList = anyPackage ? Allocated(packages) : nullptr;
    return Allocated(line);
}
