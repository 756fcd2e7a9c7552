// PE32 images in the fake debuggee: an image file mapped at its preferred base with its sections'
// protections and its imports bound, and the fake kernel32, made as a PE32 DLL of stub routines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FakeW32Memory.h"

namespace fakew32 {

struct FakeImage {
    std::string name;
    uint32_t base = 0;
    uint32_t size = 0;
    uint32_t entry = 0;  // 0 for none
};

// Answers the address an import of dll!function is bound to, 0 when there is none.
using FakeImportResolver = std::function<uint32_t(const std::string& dll, const std::string& function)>;

// Maps the image; on failure answers false with why (an unbound import is one).
bool fakeMapImage(FakeW32Memory& memory, const std::vector<uint8_t>& file, const FakeImportResolver& resolve,
                  FakeImage& out, std::string& why);
// The same at base (0 for the preferred one), the image's absolute addresses moved through its
// base relocations; an image without them maps only at its preferred base.
bool fakeMapImageAt(FakeW32Memory& memory, const std::vector<uint8_t>& file, uint32_t base,
                    const FakeImportResolver& resolve, FakeImage& out, std::string& why);

// The bytes of a PE32 DLL named dllName with its preferred base, whose one executable section
// (RVA 0x1000) holds code and exports each name at RVA 0x1000 plus its offset in code.
std::vector<uint8_t> fakeDllFile(const std::string& dllName, uint32_t base, const std::vector<uint8_t>& code,
                                 const std::vector<std::pair<std::string, uint32_t>>& exports);

}  // namespace fakew32
