#pragma once
// Virtual method tables and interface method resolution behind the parser's and the generics'
// hooks: filled once when the library starts.

void InstallVmtServices();
