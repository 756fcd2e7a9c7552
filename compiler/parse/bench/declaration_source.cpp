// The declaration benchmark's generated unit.

#include "declaration_source.h"

#include <string>

namespace {

// One group of interface declarations, 16 lines; "@" stands for the group's number.
constexpr char kInterfaceGroup[] =
    "type\n"
    "  TEnum@ = (ea@, eb@, ec@);\n"
    "  TSub@ = 0..@;\n"
    "  TArr@ = array[0..15] of TSub@;\n"
    "  PArr@ = ^TArr@;\n"
    "  TSet@ = set of TEnum@;\n"
    "  TProc@ = procedure(A: Integer; const S: string);\n"
    "const\n"
    "  C@ = @ * 2 + 1;\n"
    "  S@ = 'text @';\n"
    "  T@: Integer = @;\n"
    "var\n"
    "  V@: TArr@;\n"
    "  W@, X@: Integer;\n"
    "procedure P@(A: TSub@; var B: TArr@);\n"
    "function F@(const S: string; P: PArr@): Integer;\n";
// Has to equal the number of line ends in kInterfaceGroup, as DeclarationBenchSource works out its
// line count from it without looking at the text.
constexpr int kInterfaceGroupLines = 16;

// The bodies of the group's routines, 6 lines.
constexpr char kImplementationGroup[] =
    "procedure P@(A: TSub@; var B: TArr@);\n"
    "begin\n"
    "end;\n"
    "function F@(const S: string; P: PArr@): Integer;\n"
    "begin\n"
    "end;\n";
// Kept in step with kImplementationGroup in the same way; both counts together make 22 lines a
// group.
constexpr int kImplementationGroupLines = 6;

}  // namespace

const char kBenchSystemSource[] =
    "unit System;\n"
    "interface\n"
    "type\n"
    "  TDateTime = type Double;\n"
    "  TGUID = record D1: Cardinal; D2, D3: Word; D4: array[0..7] of Byte; end;\n"
    "  TVarRec = record end;\n"
    "implementation\n"
    "end.\n";

// Appends to out without clearing it, so calls can be chained. With n = 12 the text "TSub@ = 0..@"
// comes out as "TSub12 = 0..12".
void AppendDeclarationGroup(std::string& out, const char* group, int n) {
    std::string number = std::to_string(n);
    for (const char* p = group; *p; ++p) {
        if (*p == '@')
            out += number;
        else
            out += *p;
    }
}

std::string DeclarationBenchSource(int wantedLines, int* lines) {
    constexpr int kGroupLines = kInterfaceGroupLines + kImplementationGroupLines;
    // Rounds down: 100 wanted lines give 100 / 22 = 4 groups and 4 * 22 + 4 = 92 lines, the 4
    // being the unit, interface, implementation and end lines. Anything below 22 still gives one
    // group, 26 lines.
    int groups = wantedLines / kGroupLines;
    if (groups < 1) groups = 1;
    std::string source = "unit Bench;\ninterface\n";
    source.reserve(static_cast<std::size_t>(groups) * 900 + 64);
    for (int i = 0; i < groups; ++i) AppendDeclarationGroup(source, kInterfaceGroup, i);
    source += "implementation\n";
    // Runs over the same numbers as the interface loop, so each heading finds its body.
    for (int i = 0; i < groups; ++i) AppendDeclarationGroup(source, kImplementationGroup, i);
    source += "end.\n";
    *lines = groups * kGroupLines + 4;
    return source;
}
