#pragma once
// The unit manager's answers to the parser, the scanner and the options: unit aliases, the
// unit-name check, explicit unit files, the standard names of System and each unit's file list.

// Fills those hooks.
void InstallUnitServices();
// Library reset: empty unit list, aliases, file names, interned and force-build names, no free
// hooks. Called while the tracked heap still holds the lists.
void ResetUnits();
