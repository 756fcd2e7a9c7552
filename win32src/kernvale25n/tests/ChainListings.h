// The listings written beside the chain's debuggee at build time: its image base and symbols
// (llvm-objdump -p -h -t), its instructions (llvm-objdump -d) and its line rows (llvm-dwarfdump
// --debug-line). Addresses are as linked; rebase() moves them to where the module was loaded.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

class ChainListings {
public:
    // Reads the three listings of program (its path without ".exe" plus .syms, .dis and .rows);
    // false when one is missing or says nothing.
    bool read(const std::string& program) {
        const std::string stem = program.substr(0, program.size() - 4);
        return readSyms(stem + ".syms") && readDis(stem + ".dis") && readRows(stem + ".rows");
    }
    // The linked address of a symbol (function or data; without the leading underscore), 0 for none.
    uint32_t sym(const std::string& name) const {
        auto it = syms.find(name);
        return it == syms.end() ? 0 : it->second;
    }
    // The length of the instruction at a linked address, 0 for none.
    uint32_t insnLength(uint32_t at) const {
        auto it = insns.find(at);
        if (it == insns.end() || std::next(it) == insns.end()) return 0;
        return std::next(it)->first - at;
    }
    // The addresses just after the calls of callee made in function fn, in address order.
    std::vector<uint32_t> returnsFromCalls(const std::string& fn, const std::string& callee) const {
        std::vector<uint32_t> out;
        const uint32_t from = sym(fn);
        for (auto it = insns.lower_bound(from); it != insns.end() && it->second.fn == fn; ++it)
            if (it->second.text.find("call") != std::string::npos &&
                it->second.text.find("<" + callee + ">") != std::string::npos && std::next(it) != insns.end())
                out.push_back(std::next(it)->first);
        return out;
    }
    // The instructions of a function, in address order.
    std::vector<uint32_t> insnsOf(const std::string& fn) const {
        std::vector<uint32_t> out;
        for (auto it = insns.lower_bound(sym(fn)); it != insns.end() && it->second.fn == fn; ++it)
            out.push_back(it->first);
        return out;
    }
    // The line of the row that starts at or covers a linked address (0 for none), and the next row
    // start after it whose line differs.
    unsigned lineAt(uint32_t at) const {
        auto it = rows.upper_bound(at);
        return it == rows.begin() ? 0 : std::prev(it)->second;
    }
    uint32_t nextLineStart(uint32_t at) const {
        const unsigned line = lineAt(at);
        for (auto it = rows.upper_bound(at); it != rows.end(); ++it)
            if (it->second != line) return it->first;
        return 0;
    }
    // The first row of a line in address order, 0 for none.
    uint32_t lineStart(unsigned line) const {
        for (const auto& [a, l] : rows)
            if (l == line) return a;
        return 0;
    }
    uint32_t rebase(uint32_t linked, uint32_t loadedBase) const { return linked - imageBase + loadedBase; }

    uint32_t imageBase = 0;

private:
    struct Insn {
        std::string fn, text;
    };
    static std::vector<std::string> linesOf(const std::string& path) {
        std::ifstream in(path);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    bool readSyms(const std::string& path) {
        std::map<int, uint32_t> sections;  // numbered from 1 as the symbol table numbers them
        for (const std::string& l : linesOf(path)) {
            unsigned v = 0, idx = 0, sec = 0, value = 0;
            char name[256] = {}, secName[64] = {};
            if (std::sscanf(l.c_str(), "ImageBase %x", &v) == 1) imageBase = v;
            if (std::sscanf(l.c_str(), " %u %63s %x %x", &idx, secName, &v, &value) == 4 && secName[0] == '.')
                sections[int(idx) + 1] = value;
            if (std::sscanf(l.c_str(), "[%u](sec %u)%*[^)])%*[^)])%*[^)]) (nx %*u) 0x%x %255s", &idx, &sec, &value,
                            name) == 4 &&
                sections.count(int(sec)))
                syms[name[0] == '_' ? name + 1 : name] = sections[int(sec)] + value;
        }
        return imageBase != 0 && !syms.empty();
    }
    bool readDis(const std::string& path) {
        std::string fn;
        for (const std::string& l : linesOf(path)) {
            unsigned a = 0;
            char name[256] = {};
            if (std::sscanf(l.c_str(), "%x <%255[^>]>:", &a, name) == 2) {
                fn = name;
                continue;
            }
            char colon = 0;
            int used = 0;
            if (std::sscanf(l.c_str(), " %x%c%n", &a, &colon, &used) == 2 && colon == ':')
                insns[a] = {fn, l.substr(size_t(used))};
        }
        return !insns.empty();
    }
    bool readRows(const std::string& path) {
        for (const std::string& l : linesOf(path)) {
            unsigned long long a = 0;
            unsigned line = 0;
            if (std::sscanf(l.c_str(), "0x%llx %u", &a, &line) == 2 && line != 0 &&
                l.find("end_sequence") == std::string::npos)
                rows.emplace(uint32_t(a), line);
        }
        return !rows.empty();
    }

    std::map<std::string, uint32_t> syms;
    std::map<uint32_t, Insn> insns;
    std::map<uint32_t, unsigned> rows;  // row address -> line (the first row at an address wins)
};
