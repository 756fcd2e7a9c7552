#pragma once
// The label section: label names and numbers declared in the current scope, each one a forward
// entry so that a label never set is reported when its scope closes.

// Called after the word label; returns after the ";" that ends the section.
void LabelSection();
