#pragma once
// Interned names (equal paths share one copy) and the names of units that must be compiled from
// source even when their compiled form is up to date.

// The stored copy of text (compared with case); a new one is kept in front.
const char* GetUniqueName(const char* text);
void DeleteUniqueNames();

void EnterForceBuildUnitName(const char* name);
int IsForuceBuildUnitName(const char* name);
void DeleteForceBuildUnitNames();
