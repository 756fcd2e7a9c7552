// The statement benchmark's generated unit.

#include "statement_source.h"

#include <string>

#include "declaration_source.h"

namespace {

// The group's interface declarations, 12 lines; "@" stands for the group's number.
constexpr char kStatementInterfaceGroup[] =
    "type\n"
    "  TRec@ = record\n"
    "    A, B: Integer;\n"
    "    C: array[0..15] of Integer;\n"
    "  end;\n"
    "  TKind@ = (ka@, kb@, kc@);\n"
    "var\n"
    "  R@: TRec@;\n"
    "  G@: array[0..15] of Integer;\n"
    "  N@: Integer;\n"
    "procedure Q@(X: Integer);\n"
    "function H@(A, B: Integer): Integer;\n";
// Must match the line ends in kStatementInterfaceGroup, since the reported line count is
// calculated from it.
constexpr int kStatementInterfaceGroupLines = 12;

// The bodies of the group's routines, 40 lines.
constexpr char kStatementImplementationGroup[] =
    "procedure Q@(X: Integer);\n"
    "begin\n"
    "  G@[X and 15] := X;\n"
    "  N@ := N@ + 1;\n"
    "end;\n"
    "\n"
    "function H@(A, B: Integer): Integer;\n"
    "var\n"
    "  I, K: Integer;\n"
    "  E: TKind@;\n"
    "begin\n"
    "  K := A * 3 + B div 2 - @;\n"
    "  if (K > A) and (B < 10) then\n"
    "    K := K - 1\n"
    "  else\n"
    "    K := K + 1;\n"
    "  while K > 100 do\n"
    "    K := K shr 1;\n"
    "  for I := 0 to 15 do\n"
    "    G@[I] := I * K + R@.C[I];\n"
    "  E := ka@;\n"
    "  case K mod 3 of\n"
    "    0: E := kb@;\n"
    "    1, 2: E := kc@;\n"
    "  end;\n"
    "  if E = kc@ then\n"
    "    Q@(K);\n"
    "  with R@ do\n"
    "  begin\n"
    "    A := K;\n"
    "    B := C[3] + A * 2;\n"
    "    C[K and 15] := B - A;\n"
    "  end;\n"
    "  Q@(K + 1);\n"
    "  R@.C[0] := G@[1] + R@.B;\n"
    "  I := 0;\n"
    "  while (I < 4) and (G@[I] <> 0) do\n"
    "    I := I + 1;\n"
    "  Result := K + R@.A + I;\n"
    "end;\n";
// Counts the empty line between the two routines as well. Within "with R@ do" the names A, B and C
// mean the record's fields, not the parameters of H@, so the block also exercises lookup through a
// with scope.
constexpr int kStatementImplementationGroupLines = 40;

}  // namespace

std::string StatementBenchSource(int wantedLines, int* lines) {
    constexpr int kGroupLines = kStatementInterfaceGroupLines + kStatementImplementationGroupLines;
    // A group takes 12 + 40 = 52 lines, so 1000 wanted lines give 19 groups and 19 * 52 + 4 = 992
    // lines. Fewer than 52 still give one group, 56 lines.
    int groups = wantedLines / kGroupLines;
    if (groups < 1) groups = 1;
    std::string source = "unit Bench;\ninterface\n";
    // Only an estimate that saves reallocations; the string grows by itself if a group turns out
    // longer.
    source.reserve(static_cast<std::size_t>(groups) * 1400 + 64);
    for (int i = 0; i < groups; ++i) AppendDeclarationGroup(source, kStatementInterfaceGroup, i);
    source += "implementation\n";
    // A body uses names of its own group only, all declared by the first loop, so the number of
    // groups can change freely.
    for (int i = 0; i < groups; ++i) AppendDeclarationGroup(source, kStatementImplementationGroup, i);
    source += "end.\n";
    *lines = groups * kGroupLines + 4;
    return source;
}
