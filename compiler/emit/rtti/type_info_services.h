#pragma once
// Run-time type information behind the hooks of the package information table: references to
// a type's record and whether a type has one of its own. Filled once when the library starts.

void InstallTypeInfoServices();
