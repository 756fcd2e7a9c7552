// The x86 whole-program benchmark's generated program.

#include "program_source.h"

#include <string>

namespace {

// The program's heading, its types and variables and the routine the first group calls.
constexpr char kProgramHead[] =
    "program Speed;\n"
    "\n"
    "type\n"
    "  TPoint = record\n"
    "    X, Y, Z: Integer;\n"
    "  end;\n"
    "  TCells = array[0..15] of Integer;\n"
    "  TShape = (shRound, shSquare, shLong);\n"
    "\n"
    "var\n"
    "  Total: Integer;\n"
    "  Cells: TCells;\n"
    "  Origin: TPoint;\n"
    "\n"
    "function Step(A, B: Integer): Integer;\n"
    "begin\n"
    "  Result := A - B;\n"
    "end;\n"
    "\n";

// One group: "@" stands for its number, "#" for the called function's suffix (the group before's
// number, empty for the first group).
constexpr char kProgramGroup[] =
    "procedure Fill@(var P: TPoint; const C: TCells; N: Integer);\n"
    "begin\n"
    "  P.X := C[N and 15] + N;\n"
    "  P.Y := P.X * 2 - @;\n"
    "  P.Z := P.Y div 3 + P.X mod 7;\n"
    "end;\n"
    "\n"
    "function Step@(A, B: Integer): Integer;\n"
    "var\n"
    "  I, K: Integer;\n"
    "  P: TPoint;\n"
    "  V: TCells;\n"
    "  S: TShape;\n"
    "begin\n"
    "  K := A * 3 + B div 2 - @;\n"
    "  for I := 0 to 15 do\n"
    "    V[I] := I * K + Cells[I];\n"
    "  Fill@(P, V, K);\n"
    "  I := 0;\n"
    "  while (I < 15) and (V[I] > K) do\n"
    "    I := I + 1;\n"
    "  if (K > A) and (B < 10) then\n"
    "    K := K - P.X\n"
    "  else\n"
    "    K := K + P.Y;\n"
    "  S := shRound;\n"
    "  case K mod 3 of\n"
    "    0: S := shSquare;\n"
    "    1, 2: S := shLong;\n"
    "  end;\n"
    "  if S = shLong then\n"
    "    K := K xor P.Z\n"
    "  else if S = shSquare then\n"
    "    K := K or 1;\n"
    "  repeat\n"
    "    K := K shr 1;\n"
    "  until K < 1000;\n"
    "  Origin.X := Origin.X + K;\n"
    "  Result := K + I + Step#(B, K);\n"
    "end;\n"
    "\n";
// These three counts are kept by hand and must equal the number of "\n" in the head, the group and
// the closing main block; ProgramBenchSource computes its line total from them and never counts
// the text.
constexpr int kProgramHeadLines = 19;
constexpr int kProgramGroupLines = 41;
constexpr int kProgramTailLines = 5;

// Copies the group template character by character, so a literal "@" or "#" cannot appear in the
// generated Pascal. For n = 2, "Step@" becomes "Step2" and "Step#" becomes "Step1".
void AppendGroup(std::string& out, int n) {
    std::string number = std::to_string(n);
    // Group 0 gets an empty suffix, so its call goes to the head's plain Step, which ends the
    // chain of calls.
    std::string before = n > 0 ? std::to_string(n - 1) : std::string();
    for (const char* p = kProgramGroup; *p; ++p) {
        if (*p == '@')
            out += number;
        else if (*p == '#')
            out += before;
        else
            out += *p;
    }
}

}  // namespace

// The pointer lines is written unconditionally and must not be null.
std::string ProgramBenchSource(int wantedLines, int* lines) {
    // Division rounds down: 1000 wanted lines give (1000 - 19 - 5) / 41 = 23 groups, hence 967
    // lines.
    int groups = (wantedLines - kProgramHeadLines - kProgramTailLines) / kProgramGroupLines;
    // At least one group is emitted, so the shortest program has 65 lines, even for a zero or
    // negative request.
    if (groups < 1) groups = 1;
    std::string source = kProgramHead;
    source.reserve(static_cast<std::size_t>(groups) * 1000 + 512);
    // Ascending order matters, because Pascal needs each Step declared before the next group calls
    // it.
    for (int i = 0; i < groups; ++i) AppendGroup(source, i);
    // The main block calls only the last group's function, which reaches every earlier one through
    // the chain.
    std::string last = std::to_string(groups - 1);
    source +=
        "begin\n"
        "  Total := 0;\n"
        "  Total := Total + Step" +
        last +
        "(1, 2);\n"
        "  Origin.Y := Total;\n"
        "end.\n";
    *lines = kProgramHeadLines + groups * kProgramGroupLines + kProgramTailLines;
    return source;
}
