// Display names of a unit magic word: its architecture and its platform.

#include "unit_image.h"

namespace {
constexpr const char* kArchitectureNames[] = {"x86", "x64", "CIL", "ARM", "ARM64"};
constexpr const char* kPlatformNames[24] = {
    "Windows Ansi",
    "Linux",
    ".NET",
    "Windows Unicode",
    "MacOSX",
    "Windows CE",
    "Unk",
    "Android",
    "Unk",
    "Unk",
    "Unk",
    "Unk",
    "Unk",
    "Unk",
    "Unk",
    "Unk",
    "Unk",
    "Linux NX Language",
    "Unk",
    "Windows NX Language",
    "MaxOSX NX Language",
    "Unk",
    "iOS NX Language",
    "Android NX Language",
};
}  // namespace

const char* CompilerArchitecture(std::uint32_t magic) {
    std::uint32_t low = magic & 0xFFFF;
    return low > 0x9FFF ? "Unk" : kArchitectureNames[low / 8192];
}

const char* CompilerPlatform(std::uint32_t magic) {
    std::uint32_t index = (magic >> 8) & 0xF;
    if (magic > 0x13FFFFFF && magic < 0x16000000) index = 3;  // format versions 20 and 21
    if (magic & 0x1000) index += 16;
    return index > 23 ? "Unk" : kPlatformNames[index];
}
