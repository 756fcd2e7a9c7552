#pragma once
// Resource-string sections: each string a symbol of the default string type whose record in
// the initialised data refers to the module's instance handle, and a hidden constant holding
// its text.

// Longest resource string, in characters.
constexpr int kMaxResourceStringLength = 4096;

// Called after RESOURCESTRING; returns at the first token that starts no declaration.
void ResStringSection();
