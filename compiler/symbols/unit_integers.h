// The integer and string forms of the compiled-unit image, shared by the unit writer and reader,
// the attribute coder and the stored-body buffer. Integers are prefix-coded in one to five
// bytes: the low bits of the first byte give the length, the value sits above them. A 64-bit
// value that does not fit 32 bits is the byte 0xFF and eight raw bytes.
//
// Writers store at the position given and return the position after what they wrote; the caller
// keeps at least kArithMaxIntBytes (kArithMaxInt64Bytes) bytes free. Readers take a cursor and
// the end of the readable bytes, read only the bytes of their own item and advance the cursor;
// an item that does not fit before the end leaves the cursor alone and answers false.
#pragma once

#include <cstdint>

constexpr int kArithMaxIntBytes = 5;
constexpr int kArithMaxInt64Bytes = 9;

std::uint8_t* Arith_WrUnsigned(std::uint8_t* p, std::uint32_t value);
std::uint8_t* Arith_WrSigned(std::uint8_t* p, std::int32_t value);
std::uint8_t* Arith_WrInt64(std::uint8_t* p, std::int64_t value);
// The number of bytes the forms take.
int Arith_UnsignedLength(std::uint32_t value);
int Arith_SignedLength(std::int32_t value);

bool Arith_RdUnsigned(const std::uint8_t** cursor, const std::uint8_t* end, std::uint32_t* value);
bool Arith_RdSigned(const std::uint8_t** cursor, const std::uint8_t* end, std::int32_t* value);
bool Arith_RdInt64(const std::uint8_t** cursor, const std::uint8_t* end, std::int64_t* value);

// Raw little-endian words.
std::uint8_t* Arith_WrRaw32(std::uint8_t* p, std::uint32_t value);
bool Arith_RdRaw32(const std::uint8_t** cursor, const std::uint8_t* end, std::uint32_t* value);
