#pragma once
// Fills the hooks of the parsers for asm bodies (and, in the x86 build, asm statements).

void InstallAsmBlocks();
