#pragma once
// Instances asked for while their generic or arguments were incomplete wait in the registry in
// the state "to instantiate"; the flush makes their concrete types once the unit may.

// Instantiates every waiting instance from the pending marker on and re-links the pending chain
// over those still without a concrete type; non-zero when anything was instantiated.
int FlushPendingGenInstTypes();
// Makes the end of a type section and the unit's pending code flush through it.
void InstallPendingInstanceFlush();
