// The branch optimiser tests' routines.

#include "branch_fixture.h"

#include <cstdio>

#include "code_emitters.h"
#include "emission_buffer.h"
#include "symbol.h"
#include "unit_emission.h"

Step B(Bytes b) { return {kBytes, 0, 0, std::move(b)}; }
Step L(int n) { return {kLabel, n, 0, {}}; }
Step Jmp(int n) { return {kJmp, n, 0, {}}; }
Step Jcc(int cc, int n) { return {kJcc, n, cc, {}}; }
Step Loop(int n) { return {kLoop, n, 0, {}}; }
Step Align(int a) { return {kAlign, 0, a, {}}; }
Step Pool(int n) { return {kPool, n, 0, {}}; }
Bytes Fill(int n, std::uint8_t b) { return Bytes(static_cast<std::size_t>(n), b); }

std::string Hex(const Bytes& b) {
    std::string s;
    char t[4];
    for (std::uint8_t x : b) {
        std::snprintf(t, sizeof t, "%02X", x);
        s += s.empty() ? "" : " ";
        s += t;
    }
    return s;
}

void BranchOptimiserTest::SetUp() {
    EmissionTest::SetUp();
    routine = Sym("R", kSymProc);
}

void BranchOptimiserTest::NextCase() {
    FreeCode();
    StartUnit();
    routine = Sym("R", kSymProc);
}

Bytes BranchOptimiserTest::Run(const std::vector<Step>& steps) {
    StartProc(routine, 0);
    start = CodeOffset();
    labels.clear();
    for (const Step& s : steps) {
        switch (s.kind) {
            case kBytes: GenBlock(s.bytes.data(), static_cast<std::int32_t>(s.bytes.size())); break;
            case kLabel: SetLabel(At(s.label)); break;
            case kJmp: GenBra(At(s.label)); break;
            case kJcc: GenBcc(s.cc, At(s.label)); break;
            case kLoop: GenJcx(0xE2, At(s.label)); break;
            case kAlign: GenAlign(s.cc, 1); break;
            case kPool: StartConstPool(At(s.label)); break;
        }
        // Code after an unconditional jump is reachable only through a label in these cases.
        if (s.kind == kBytes) objOutState.deadCode = 0;
    }
    EndProcInTable(routine, 0, nullptr);
    Bytes code = Code();
    return Bytes(code.begin() + start, code.end());
}

Label* BranchOptimiserTest::At(int n) {
    if (!labels.count(n)) labels[n] = NewLabel();
    return labels[n];
}

std::int32_t BranchOptimiserTest::LabelAt(int n) { return labels.at(n)->offset - start; }

Bytes LongForm(const std::vector<Step>& steps) {
    std::map<int, std::int32_t> at;
    auto size = [](const Step& s) -> std::int32_t {
        switch (s.kind) {
            case kBytes: return static_cast<std::int32_t>(s.bytes.size());
            case kJmp: return 5;
            case kJcc: return 6;
            case kLoop: return 2;
            default: return 0;
        }
    };
    std::int32_t pos = 0;
    for (const Step& s : steps) {
        if (s.kind == kLabel) at[s.label] = pos;
        pos += size(s);
    }
    Bytes code;
    auto put32 = [&](std::int32_t v) {
        for (int i = 0; i < 4; ++i) code.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    for (const Step& s : steps) {
        auto here = static_cast<std::int32_t>(code.size());
        switch (s.kind) {
            case kBytes: code.insert(code.end(), s.bytes.begin(), s.bytes.end()); break;
            case kJmp:
                code.push_back(0xE9);
                put32(at[s.label] - here - 5);
                break;
            case kJcc:
                code.push_back(0x0F);
                code.push_back(static_cast<std::uint8_t>(0x80 + s.cc));
                put32(at[s.label] - here - 6);
                break;
            case kLoop:
                code.push_back(0xE2);
                code.push_back(static_cast<std::uint8_t>(at[s.label] - here - 2));
                break;
            default: break;
        }
    }
    return code;
}

namespace {

// Instructions both encodings read alike.
const Bytes kIncEax = {0x05, 1, 0, 0, 0};   // add eax, 1
const Bytes kAdd10 = {0x05, 10, 0, 0, 0};   // add eax, 10
const Bytes kCmpEcx3 = {0x83, 0xF9, 0x03};  // cmp ecx, 3
const Bytes kDecEcx = {0xFF, 0xC9};         // dec ecx
const Bytes kTestEcx = {0x85, 0xC9};        // test ecx, ecx
const Bytes kRet = {0xC3};

}  // namespace

std::vector<std::vector<Step>> Programs() {
    return {
        // if ecx = 3 then eax += 10 else eax += 1, through a jump over a jump.
        {B(kCmpEcx3), Jcc(4, 1), Jmp(2), L(1), B(kAdd10), Jmp(3), L(2), B(kIncEax), L(3), B(kRet)},
        // while ecx <> 0: eax += 1, ecx -= 1; with chains and an exit copy.
        {L(1), B(kTestEcx), Jcc(4, 2), B(kIncEax), B(kDecEcx), Jmp(4), L(4), Jmp(1), L(2), B(kAdd10), Jmp(5),
         B(kIncEax), L(5), B(kRet)},
        // LOOP counting ecx down, with a long body that keeps one jump long.
        {B(kTestEcx), Jcc(4, 9), L(1), B(kIncEax), Loop(1), Jmp(9), B(Fill(140)), L(9), B(kRet)},
    };
}
