#pragma once
// The documentation file and the imported-symbol report join the compile: the engine writes the
// file of every finished unit under --doc, the unit writer the report under --symbol-report.

void InstallDocumentationWriters();
