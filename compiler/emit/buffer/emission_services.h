#pragma once
// The emission buffer behind the hooks through which the parser, the unit manager, the symbol
// tables, the analyser and the evaluator reach it; filled once when the library starts.

void InstallEmissionServices();
