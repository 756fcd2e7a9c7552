#pragma once
// The resource files behind the hooks through which the package information reaches a real
// ".qrf" file; filled once when the library starts.

void InstallResourceServices();
