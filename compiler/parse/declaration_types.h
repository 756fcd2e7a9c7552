#pragma once
// The check that a type may be the declared type of a variable, field or array element.

struct TypeRecord;

// A helper type cannot be declared with: E2527, and the type becomes the error type.
void CheckValidDeclType(TypeRecord** type);
