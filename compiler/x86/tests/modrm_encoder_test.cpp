// The ModR/M, SIB and displacement bytes of memory and register operands, the address-size
// prefix of 16-bit addressing, the modified-register mask, and a decoder's reading of every
// addressing combination.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "assembler_errors.h"
#include "assembler_test_support.h"
#include "instruction_record.h"
#include "modrm_encoder.h"
#include "statement_state.h"

namespace {

using x86asm_test::AssemblerTest;
using x86asm_test::Outcome;
using x86asm_test::parse_operands;

class X86ModRm : public AssemblerTest {};

// Encodes operand text with reg field d; the opcode bytes (ModR/M, SIB), then the displacement's
// bytes, or the error raised.
struct Encoded {
    std::vector<std::uint8_t> bytes;
    int error = 0;
    bool addr_prefix = false;
};

Encoded EncodeMemory(const std::string& text, std::uint8_t d = 0) {
    Encoded out;
    Outcome o = parse_operands(text);
    EXPECT_EQ(o.error, 0) << text;
    EXPECT_EQ(o.result, 1) << text;
    try {
        CHASM::rm_nm(d);
    } catch (const CHASM::Error& e) {
        out.error = e.code;
        return out;
    }
    const CHASM::Instruction& c = CHASM::current;
    out.bytes.assign(c.opcode, c.opcode + c.count);
    for (int k = 0; k < c.disp_size; ++k)
        out.bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(c.disp) >> (8 * k)));
    out.addr_prefix = c.addr_prefix == 0x67;
    return out;
}

struct MemoryCase {
    const char* text;
    std::vector<std::uint8_t> bytes;  // ModR/M, SIB, displacement
    bool addr_prefix;
};

TEST_F(X86ModRm, MemoryOperandsWithRegField0) {
    const MemoryCase cases[] = {
        {"[EBX]", {0x03}, false},
        {"[EBP]", {0x45, 0x00}, false},
        {"[ESP]", {0x04, 0x24}, false},
        {"[EBP+ESI]", {0x04, 0x2E}, false},
        {"[ESI+EBP]", {0x04, 0x2E}, false},
        {"[EBX+ESI]", {0x04, 0x1E}, false},
        {"[ESI*2]", {0x04, 0x75, 0, 0, 0, 0}, false},
        {"[EAX*1]", {0x04, 0x05, 0, 0, 0, 0}, false},
        {"[EAX+100]", {0x40, 0x64}, false},
        {"[EAX+200]", {0x80, 0xC8, 0, 0, 0}, false},
        {"[EAX-128]", {0x40, 0x80}, false},
        {"[EBP+ESP]", {0x04, 0x2C}, false},
        {"[EBP*2+8]", {0x04, 0x6D, 8, 0, 0, 0}, false},
        {"[EBP+EBX*8]", {0x44, 0xDD, 0x00}, false},
        {"[1234H]", {0x05, 0x34, 0x12, 0, 0}, false},
        {"SMALL [1234H]", {0x06, 0x34, 0x12}, true},
        {"[BX+SI]", {0x00}, true},
        {"[BX+DI]", {0x01}, true},
        {"[BP+SI]", {0x02}, true},
        {"[BP+DI]", {0x03}, true},
        {"[SI+BX]", {0x00}, true},
        {"[SI]", {0x04}, true},
        {"[DI]", {0x05}, true},
        {"[BP]", {0x46, 0x00}, true},
        {"[BX]", {0x07}, true},
        {"[BX+200]", {0x87, 0xC8, 0x00}, true},
        {"[BX+0FFFFH]", {0x87, 0xFF, 0xFF}, true},
        {"var4", {0x05, 0, 0, 0, 0}, false},
        {"var4[EBX]", {0x83, 0, 0, 0, 0}, false},
        {"varoff", {0x05, 8, 0, 0, 0}, false},
        {"local", {0x45, 0xF8}, false},
    };
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(c.text);
        Encoded e = EncodeMemory(c.text);
        EXPECT_EQ(e.error, 0);
        EXPECT_EQ(e.bytes, c.bytes);
        EXPECT_EQ(e.addr_prefix, c.addr_prefix);
    }
}

struct RejectedCase {
    const char* text;
    int code;
};

TEST_F(X86ModRm, ImpossibleAddressesAreRejected) {
    const RejectedCase cases[] = {
        {"[EAX+BX]", CHASM::kOperandSizeMismatch},
        {"[BX+EAX]", CHASM::kRegisterCombination},
        {"[AL]", CHASM::kRegisterCombination},
        {"[AX]", CHASM::kRegisterCombination},
        {"[SI+DI]", CHASM::kRegisterCombination},
        {"[BX+BP]", CHASM::kRegisterCombination},
        {"[ESP*2]", CHASM::kBadScale},
        {"[EAX*2+EBX*4]", CHASM::kBadScale},
        {"[EAX+ESP*2]", CHASM::kRegisterCombination},
        {"[ESP+ESP]", CHASM::kRegisterCombination},
        {"[CR0]", CHASM::kRegisterCombination},
        {"[ES]", CHASM::kRegisterCombination},
        {"[DS+SI]", CHASM::kRegisterCombination},  // DS has BX's number
        {"[MM0]", CHASM::kRegisterCombination},
        {"[BX*2]", CHASM::kRegisterCombination},
        {"var4[BX]", CHASM::kRegisterCombination},
        {"[BX+12345H]", CHASM::kSyntaxError},
        {"SMALL [12345H]", CHASM::kSyntaxError},
        {"SMALL var4", CHASM::kSyntaxError},
        {"var4, var2", CHASM::kSyntaxError},
    };
    for (const RejectedCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EncodeMemory(c.text).error, c.code);
    }
}

TEST_F(X86ModRm, RegisterFormsAndTheRegistersTheyMark) {
    struct RegisterCase {
        const char* text;
        void (*wrapper)(std::uint8_t);
        std::uint8_t d;
        std::uint8_t modrm;
        std::uint8_t mask;
    };
    const RegisterCase cases[] = {
        {"EBX, ECX", CHASM::rm, 0, 0xD9, CHASM::M_EBX},                    // reg field: the first
        {"EBX, ECX", CHASM::rm_mb, 0, 0xD9, CHASM::M_EBX | CHASM::M_ECX},  // XCHG EBX, ECX
        {"EAX, ECX", CHASM::rmx, 7, 0xC8, CHASM::M_EAX},                   // reg field: the other
        {"ECX", CHASM::rmx, 4, 0xE1, CHASM::M_ECX},                        // a digit in the reg field
        {"ECX", CHASM::rm_nm, 4, 0xCC, 0},
        {"AH, BH", CHASM::rm_mb, 0, 0xE7, CHASM::M_EAX | CHASM::M_EBX},  // 8-bit rule
        {"ESI, EDI", CHASM::rmx_mb, 0, 0xFE, CHASM::M_ESI | CHASM::M_EDI},
        {"ESI, EDI", CHASM::rmx_nm, 0, 0xFE, 0},
    };
    for (const RegisterCase& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(parse_operands(c.text).result, 1);
        c.wrapper(c.d);
        ASSERT_EQ(CHASM::current.count, 1);
        EXPECT_EQ(CHASM::current.opcode[0], c.modrm);
        EXPECT_EQ(CHASM::current.modified, c.mask);
        EXPECT_EQ(CHASM::current.disp_size, 0);
    }
}

TEST_F(X86ModRm, MemoryFormsMarkTheRegFieldAndMasksSelectRegisters) {
    ASSERT_EQ(parse_operands("[EAX], CH").result, 1);
    CHASM::rm(5);
    EXPECT_EQ(CHASM::current.modified, CHASM::M_ECX);  // CH marks ECX

    ASSERT_EQ(parse_operands("ECX, [EAX]").result, 1);
    CHASM::rm(CHASM::R_ECX);
    EXPECT_EQ(CHASM::current.opcode[0], 0x08);
    EXPECT_EQ(CHASM::current.modified, CHASM::M_ECX);

    ASSERT_EQ(parse_operands("AH, 1").result, 1);  // MOV AH, 1
    CHASM::r = 4;
    CHASM::modifies(CHASM::M_R);
    EXPECT_EQ(CHASM::current.modified, CHASM::M_EAX);

    ASSERT_EQ(parse_operands("EAX, ESI").result, 1);
    CHASM::r2 = CHASM::R_ESI;
    CHASM::modifies(CHASM::M_R2);
    CHASM::modifies(CHASM::M_EAX_EDX);
    EXPECT_EQ(CHASM::current.modified, CHASM::M_ESI | CHASM::M_EAX | CHASM::M_EDX);
}

TEST_F(X86ModRm, PrefixesHaveTheirOwnPlaces) {
    CHASM::clear_current();
    CHASM::set_override(0x66);
    CHASM::set_override(0x67);
    CHASM::set_override(0x9B);
    CHASM::prefix(0xF3);
    EXPECT_EQ(CHASM::current.size_prefix, 0x66);
    EXPECT_EQ(CHASM::current.addr_prefix, 0x67);
    EXPECT_EQ(CHASM::current.wait, 0x9B);
    EXPECT_EQ(CHASM::current.prefix, 0xF3);
    EXPECT_EQ(CHASM::current.count, 0);
}

#ifndef _WIN32
// One addressing combination: the operand text and the terms it means.
struct AddressCase {
    std::string text;
    std::vector<std::string> terms;  // "reg*scale", sorted
    std::int64_t disp;
    bool wide;  // 32-bit addressing
    std::uint8_t d;
};

const char* const kRegs32[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};

std::string UpperCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A register term as written and as the decoder reads it.
struct AddressTerm {
    std::string written;
    std::string meant;  // "reg*scale"
};

AddressCase AddressCaseOf(const std::vector<AddressTerm>& terms, std::int64_t disp, bool wide, std::uint8_t d) {
    AddressCase c;
    c.wide = wide;
    c.d = d;
    c.disp = disp;
    std::string inner;
    for (const AddressTerm& t : terms) {
        inner += (inner.empty() ? "" : "+") + t.written;
        c.terms.push_back(t.meant);
    }
    std::string number = std::to_string(disp < 0 ? -disp : disp);
    c.text = "[" + inner +
             (inner.empty() ? ""
              : disp < 0    ? "-"
                            : "+") +
             (inner.empty() && disp < 0 ? "-" : "") + number + "]";
    std::sort(c.terms.begin(), c.terms.end());
    return c;
}

// Every base (or none) with every index (or none), unscaled or scaled by 1, 2, 4 or 8, written in
// both orders, each with two displacements drawn at random; and every 16-bit pair and single.
std::vector<AddressCase> AddressCases() {
    std::mt19937 random(1147);
    const std::int64_t disps[] = {0, 1, -1, 127, -128, 128, -129, 0x7FFF, -0x8000, 0x12345678, -0x12345678};
    std::uniform_int_distribution<std::size_t> disp_pick(0, sizeof disps / sizeof disps[0] - 1);
    std::uniform_int_distribution<int> digit(0, 7);
    auto next_d = [&] { return static_cast<std::uint8_t>(digit(random)); };
    std::vector<AddressCase> cases;
    for (int base = -1; base < 8; ++base) {
        for (int index = -1; index < 8; ++index) {
            if (index == 4) continue;  // ESP is no index
            for (int scale : {0, 1, 2, 4, 8}) {
                if (index < 0 && scale != 0) continue;
                std::vector<AddressTerm> terms;
                if (base >= 0) terms.push_back({UpperCase(kRegs32[base]), std::string(kRegs32[base]) + "*1"});
                if (index >= 0)
                    terms.push_back({UpperCase(kRegs32[index]) + (scale ? "*" + std::to_string(scale) : ""),
                                     std::string(kRegs32[index]) + "*" + std::to_string(scale ? scale : 1)});
                for (int order = 0; order < (terms.size() == 2 ? 2 : 1); ++order) {
                    if (order) std::swap(terms[0], terms[1]);
                    for (int k = 0; k < 2; ++k)
                        cases.push_back(AddressCaseOf(terms, disps[disp_pick(random)], true, next_d()));
                }
            }
        }
    }
    const std::int64_t disps16[] = {0, 1, -1, 127, -128, 200, -200, 0x7FFF, -0x8000, 0xFFFF};
    std::uniform_int_distribution<std::size_t> disp16_pick(0, sizeof disps16 / sizeof disps16[0] - 1);
    const char* const bases[] = {nullptr, "bx", "bp"};
    const char* const indexes[] = {nullptr, "si", "di"};
    for (const char* base : bases) {
        for (const char* index : indexes) {
            std::vector<AddressTerm> terms;
            if (base) terms.push_back({UpperCase(base), std::string(base) + "*1"});
            if (index) terms.push_back({UpperCase(index), std::string(index) + "*1"});
            if (terms.empty()) continue;
            for (int order = 0; order < (terms.size() == 2 ? 2 : 1); ++order) {
                if (order) std::swap(terms[0], terms[1]);
                for (int k = 0; k < 4; ++k)
                    cases.push_back(AddressCaseOf(terms, disps16[disp16_pick(random)], false, next_d()));
            }
        }
    }
    return cases;
}

// Reads "movl DISP(BASE,INDEX,SCALE), %REG" as printed by the decoder.
bool ReadDecoded(const std::string& line, std::vector<std::string>& terms, std::int64_t& disp, std::string& reg) {
    std::size_t at = line.find("movl");
    if (at == std::string::npos) return false;
    std::string rest = line.substr(at + 4);
    std::size_t comma = rest.rfind(',');
    if (comma == std::string::npos) return false;
    std::string mem = rest.substr(0, comma);
    reg = rest.substr(comma + 1);
    reg.erase(0, reg.find('%') + 1);
    while (!reg.empty() && std::isspace(static_cast<unsigned char>(reg.back()))) reg.pop_back();
    mem.erase(0, mem.find_first_not_of(" \t"));
    std::size_t open = mem.find('(');
    std::string number = mem.substr(0, open);
    disp = number.empty() ? 0 : std::strtoll(number.c_str(), nullptr, 0);
    terms.clear();
    if (open == std::string::npos) return true;
    std::string inside = mem.substr(open + 1, mem.find(')') - open - 1);
    std::vector<std::string> parts;
    std::stringstream split(inside);
    for (std::string p; std::getline(split, p, ',');) parts.push_back(p);
    auto name = [](const std::string& p) { return p.substr(p.find('%') + 1); };
    if (!parts.empty() && !parts[0].empty()) terms.push_back(name(parts[0]) + "*1");
    if (parts.size() >= 2) terms.push_back(name(parts[1]) + "*" + (parts.size() >= 3 ? parts[2] : "1"));
    std::sort(terms.begin(), terms.end());
    return true;
}

TEST_F(X86ModRm, EveryAddressingCombinationDecodesAsIntended) {
    if (std::system("llvm-mc --version > /dev/null 2>&1") != 0) SKIP_OR_FAIL_MISSING("llvm-mc");
    std::vector<AddressCase> cases = AddressCases();
    std::string input;
    for (const AddressCase& c : cases) {
        Encoded e = EncodeMemory(c.text, c.d);
        ASSERT_EQ(e.error, 0) << c.text;
        ASSERT_EQ(e.addr_prefix, !c.wide) << c.text;
        std::vector<std::uint8_t> bytes;
        if (e.addr_prefix) bytes.push_back(0x67);
        bytes.push_back(0x8B);  // MOV r32, r/m32
        bytes.insert(bytes.end(), e.bytes.begin(), e.bytes.end());
        char hex[8];
        for (std::uint8_t b : bytes) {
            std::snprintf(hex, sizeof hex, "0x%02x ", b);
            input += hex;
        }
        input += "\n";
    }
    char path[] = "/tmp/x86modrmXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "w");
    std::fputs(input.c_str(), f);
    std::fclose(f);
    FILE* decoder = popen(("llvm-mc --disassemble -triple=i386 < " + std::string(path) + " 2>&1").c_str(), "r");
    ASSERT_NE(decoder, nullptr);
    std::vector<std::string> lines;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, decoder))
        if (std::string(buffer).find("mov") != std::string::npos) lines.emplace_back(buffer);
    pclose(decoder);
    std::remove(path);
    ASSERT_EQ(lines.size(), cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const AddressCase& c = cases[k];
        SCOPED_TRACE(c.text + " decoded as " + lines[k]);
        std::vector<std::string> terms;
        std::int64_t disp = 0;
        std::string reg;
        ASSERT_TRUE(ReadDecoded(lines[k], terms, disp, reg));
        EXPECT_EQ(terms, c.terms);
        std::uint64_t field = c.wide ? 0xFFFFFFFFu : 0xFFFFu;
        EXPECT_EQ(static_cast<std::uint64_t>(disp) & field, static_cast<std::uint64_t>(c.disp) & field);
        EXPECT_EQ(reg, kRegs32[c.d]);
    }
}
#endif

}  // namespace
