// The chain's debuggee as its own build lists it, for tests and measurements that need its
// addresses: symbols from its symbol table, function and instruction starts and the return
// addresses of its calls from its disassembly, and the image's section table and preferred base.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

// The debuggee's addresses as its own build lists them: the symbol table (section-relative
// values), the disassembly (addresses at the preferred base) and the image's section table.
struct DebuggeeListing {
    uint64_t preferredBase = 0;
    std::vector<uint32_t> sectionRva;         // by section number - 1
    std::map<std::string, uint64_t> symbols;  // relative to the image base
    std::vector<uint64_t> functions;          // listed function starts, relative, in order
    std::vector<uint64_t> instructions;       // listed instruction addresses, relative, in order
    // Relative addresses just after each listed call of `callee` made from within `caller`.
    std::map<std::string, std::map<std::string, std::vector<uint64_t>>> returnsAfterCall;

    void load(const std::string& dir) {
        readImage(dir + "dbgee_chain.exe");
        readSymbols(dir + "dbgee_chain.sym");
        readDisassembly(dir + "dbgee_chain.lst");
    }

    uint64_t at(const std::string& name) const {
        auto it = symbols.find(name);
        return it == symbols.end() ? 0 : it->second;
    }
    uint64_t nextInstruction(uint64_t rva) const {
        auto it = std::upper_bound(instructions.begin(), instructions.end(), rva);
        return it == instructions.end() ? 0 : *it;
    }
    uint64_t nextFunction(uint64_t rva) const {
        auto it = std::upper_bound(functions.begin(), functions.end(), rva);
        return it == functions.end() ? 0 : *it;
    }

private:
    void readImage(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (image.size() < sizeof(IMAGE_DOS_HEADER)) return;
        auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
        auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(image.data() + dos->e_lfanew);
        preferredBase = nt->OptionalHeader.ImageBase;
        auto* section = IMAGE_FIRST_SECTION(nt);
        for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i) sectionRva.push_back(section[i].VirtualAddress);
    }

    // "[116](sec  1)(fl 0x00)(ty  20)(scl   2) (nx 1) 0x00000530 chainFirst"
    void readSymbols(const std::string& path) {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            size_t sec = line.find("(sec");
            size_t value = line.rfind(" 0x");
            if (sec == std::string::npos || value == std::string::npos) continue;
            unsigned section = unsigned(std::strtoul(line.c_str() + sec + 4, nullptr, 10));
            char* end = nullptr;
            uint64_t offset = std::strtoull(line.c_str() + value + 1, &end, 16);
            std::string name = end && *end == ' ' ? end + 1 : "";
            if (section == 0 || section > sectionRva.size() || name.empty()) continue;
            symbols[name] = sectionRva[section - 1] + offset;
        }
    }

    // "0000000140001553 <chainRecurse>:" starts a function; "140001553:     \tpushq\t%rbp" is an
    // instruction; a call names its target as "callq\t0x140001553 <chainRecurse>".
    void readDisassembly(const std::string& path) {
        std::ifstream in(path);
        std::string function;
        std::string pendingCallee;
        for (std::string line; std::getline(in, line);) {
            size_t colon = line.find(':');
            if (colon == std::string::npos || colon == 0) continue;
            std::string head = line.substr(0, colon);
            size_t lt = head.find(" <");
            if (lt != std::string::npos && head.back() == '>') {
                functions.push_back(std::strtoull(head.c_str(), nullptr, 16) - preferredBase);
                function = head.substr(lt + 2, head.size() - lt - 3);
                pendingCallee.clear();
                continue;
            }
            size_t b = head.find_first_not_of(' ');
            if (b == std::string::npos || head.find_first_not_of("0123456789abcdef", b) != std::string::npos) continue;
            uint64_t rva = std::strtoull(head.c_str() + b, nullptr, 16) - preferredBase;
            instructions.push_back(rva);
            if (!pendingCallee.empty()) returnsAfterCall[function][pendingCallee].push_back(rva);
            pendingCallee.clear();
            size_t call = line.find("call", colon);
            size_t target = line.find(" <", colon);
            if (call != std::string::npos && target != std::string::npos && line.back() == '>')
                pendingCallee = line.substr(target + 2, line.size() - target - 3);
        }
        std::sort(functions.begin(), functions.end());
    }
};
