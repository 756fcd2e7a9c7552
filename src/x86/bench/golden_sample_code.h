#pragma once
// The benchmarks' input: the instructions of the differential test's sample of real 32-bit code
// (a mingw i686 .text) laid end to end, repeated to a few hundred kilobytes.

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<uint8_t> GoldenSampleCode() {
    static const char kGoldenBinary[] =
#include "../tests/golden_binary.inc"
        ;
    std::vector<uint8_t> one;
    std::istringstream in(kGoldenBinary);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string addr, hex;
        unsigned len = 0;
        if (!(ls >> addr >> hex >> len) || len == 0) continue;
        for (unsigned i = 0; i < len && 2 * i + 1 < hex.size(); ++i)
            one.push_back(uint8_t(std::strtoul(hex.substr(2 * i, 2).c_str(), nullptr, 16)));
    }
    std::vector<uint8_t> code;
    while (code.size() < 256 * 1024) code.insert(code.end(), one.begin(), one.end());
    return code;
}
