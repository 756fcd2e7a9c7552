#pragma once
// The hooks between the front end's parts whose fillers are built, filled where the library starts
// so that a user's compile reaches them; a hook whose filler is not built yet stays empty and its
// caller does what its comment says.

// Fills them; every start of the library and every test of a whole compile runs it.
void InstallBuiltHooks();
