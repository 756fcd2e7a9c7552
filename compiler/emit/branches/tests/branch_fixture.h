#pragma once
// Routines for the branch optimiser's tests: a list of steps (code bytes, labels, jumps by label
// number, alignment, the constant pool) emitted through the branch records of a unit whose
// emission is open, and the same steps assembled directly with every jump long.

#include <map>
#include <string>
#include <vector>

#include "branch_records.h"
#include "emission_fixture.h"

using Bytes = std::vector<std::uint8_t>;

enum StepKind { kBytes, kLabel, kJmp, kJcc, kLoop, kAlign, kPool };
struct Step {
    StepKind kind;
    int label = 0;  // label number
    int cc = 0;     // condition code of kJcc, alignment of kAlign
    Bytes bytes;
};
Step B(Bytes b);
Step L(int n);
Step Jmp(int n);
Step Jcc(int cc, int n);
Step Loop(int n);
Step Align(int a);
Step Pool(int n);
Bytes Fill(int n, std::uint8_t b = 0x90);
std::string Hex(const Bytes& b);
// The steps with every jump long, as the code stood before the optimiser.
Bytes LongForm(const std::vector<Step>& steps);
// Routines over eax (the result) and ecx (the argument) that both encodings read alike.
std::vector<std::vector<Step>> Programs();

class BranchOptimiserTest : public EmissionTest {
protected:
    void SetUp() override;
    // Emits the steps through the branch records and ends the routine; its code after the rewrite.
    Bytes Run(const std::vector<Step>& steps);
    Label* At(int n);
    std::int32_t LabelAt(int n);
    // A fresh unit for the next case.
    void NextCase();

    Symbol* routine = nullptr;
    std::int32_t start = 0;
    std::map<int, Label*> labels;
};
