#pragma once
// Virtual method tables behind the parser's and the generics' hook: filled once when the library
// starts.

void InstallVmtServices();
