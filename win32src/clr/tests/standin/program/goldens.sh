#!/usr/bin/env bash
# Rebuilds the 64-bit (PE32+) build of Calc.exe beside the fake program with Debian's mcs (package
# mono-mcs), and writes the expected type, method and nesting tables of the assemblies here with
# Debian's monodis (package mono-utils) into golden/. The results are checked in: neither the build
# nor the tests need mono.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
mkdir -p x64 golden
cp mscorlib.dll Lib.dll x64/
mcs -nologo -nostdlib -noconfig -nowarn:169 -platform:x64 -debug -target:exe -r:x64/mscorlib.dll -r:x64/Lib.dll \
    -out:x64/Calc.exe Calc.cs CalcMembers.cs
rm x64/mscorlib.dll x64/Lib.dll x64/Calc.exe.mdb
for f in Calc.exe Lib.dll mscorlib.dll x64/Calc.exe; do
    name=$(echo "$f" | tr / _)
    monodis --typedef "$f" > "golden/$name.typedef"
    monodis --method "$f" > "golden/$name.method"
    monodis --nested "$f" > "golden/$name.nested"
done
