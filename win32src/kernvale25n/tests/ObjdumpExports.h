// What llvm-objdump -p shows of an i686 DLL: its exports with their addresses, its forwarded
// exports with their texts, and its entry point. The tests' oracle for the image readers.
#pragma once

#include <cstdio>
#include <map>
#include <string>

struct ObjdumpExports {
    std::map<std::string, uint32_t> rva;             // exports with an address
    std::map<std::string, std::string> forwardedTo;  // forwarded exports and their texts
    uint32_t entryRva = 0;
};

inline ObjdumpExports objdumpExports(const std::string& objdump, const char* dll) {
    ObjdumpExports out;
    const std::string cmd = "'" + objdump + "' -p '" + dll + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char line[1024];
    bool inTable = false;
    while (std::fgets(line, sizeof line, p)) {
        unsigned entry = 0;
        if (std::sscanf(line, "AddressOfEntryPoint %x", &entry) == 1) out.entryRva = entry;
        if (std::string(line).find("Export Table:") != std::string::npos) inTable = true;
        if (!inTable) continue;
        unsigned ordinal = 0, rva = 0;
        char name[512] = {}, text[512] = {};
        if (std::sscanf(line, " %u 0x%x %511s", &ordinal, &rva, name) == 3)
            out.rva[name] = rva;
        else if (std::sscanf(line, " %u %511s (forwarded to %511[^)])", &ordinal, name, text) == 3)
            out.forwardedTo[name] = text;
    }
    pclose(p);
    return out;
}
