#pragma once
// The text that names the compiler in every image it links, stored in ".rdata".

struct StrBuf;

// The product name, " (", the product revision and ")".
void CSAppendCompilerSig(StrBuf* buffer);
// The compiler's banner line.
void CSAppendProductName(StrBuf* buffer);
void CSAppendProductRevision(StrBuf* buffer);
void CSAppendCompilerRevision(StrBuf* buffer);
