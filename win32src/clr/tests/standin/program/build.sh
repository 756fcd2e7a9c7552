#!/usr/bin/env bash
# Rebuilds the fake managed program (Calc.exe, Lib.dll and the mscorlib.dll they are compiled
# against) from the sources beside this script, with Debian's mcs (package mono-mcs). The results
# are checked in, so the project's build does not need mcs.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
mcs -nologo -nostdlib -noconfig -nowarn:169 -target:library -out:mscorlib.dll mscorlib.cs
mcs -nologo -nostdlib -noconfig -debug -target:library -r:mscorlib.dll -out:Lib.dll Lib.cs
mcs -nologo -nostdlib -noconfig -nowarn:169 -debug -target:exe -r:mscorlib.dll -r:Lib.dll -out:Calc.exe Calc.cs CalcMembers.cs
