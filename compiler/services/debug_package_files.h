#pragma once
// The package files the library opens for the debugger's symbol tables.

// Closes them; the library's package-file closer at the end of every compile.
void ClosePackageFilesDLL();
