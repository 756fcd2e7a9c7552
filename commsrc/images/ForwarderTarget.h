// Where a forwarded export leads: the forwarding text ("module.name", "module.#ordinal" or
// "module.ordinal") read from the debuggee and looked up among the process's loaded images, 32-bit
// or 64-bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ExpSymTab.h"
#include "PE64File.h"
#include "PEFile.h"

// Forwarding texts are short; a longer run without a zero byte is not one.
constexpr int32_t maxForwarderText = 4096;

// Reads the text at address in growing pieces (64 bytes, doubling) up to its zero byte; false
// when nothing readable ends it within maxForwarderText bytes.
bool readForwarderText(const PE64MemoryReader& read, uint64_t address, std::string& text);

// What the lookup needs of one loaded image.
struct ForwarderImage {
    const char* modName;
    uint64_t base;
    uint32_t ordinalBase;
    ExpSymTab* exports;
};

// The address the text names in the first image (in list order) whose module name without its
// extension equals the text's module part in any case; 0 when there is no such image or export.
uint64_t forwarderTarget(const std::string& text, const std::vector<ForwarderImage>& images);
uint64_t forwarderTarget(const std::string& text, const std::vector<PE64File*>& images);
uint64_t forwarderTarget(const std::string& text, const std::vector<PEFile*>& images);
