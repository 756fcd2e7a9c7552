#pragma once
// Filling the lowering of the standard routines' families and the hooks through which the parser
// and the analyser reach their node makers.

void InstallStandardRoutineLowering();
