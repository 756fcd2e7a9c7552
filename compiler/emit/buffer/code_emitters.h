#pragma once
// Code and data bytes, appended at the code table's fill (the current code offset). Each store
// is made first and the table grows afterwards once its fill has passed the limit, so one call
// never writes more than the headroom before the check.

#include <cstdint>

void GenByte(std::uint8_t b);
void Gen2Bytes(std::uint8_t a, std::uint8_t b);
void Gen3Bytes(std::uint8_t a, std::uint8_t b, std::uint8_t c);
void GenWord(std::uint16_t w);
void GenLong(std::uint32_t l);
void GenInt64(std::uint64_t q);
void GenByteLong(std::uint8_t b, std::uint32_t l);
void Gen2BytesLong(std::uint8_t a, std::uint8_t b, std::uint32_t l);
// A value of the target's pointer size, and a zero of that size.
void GenIntPtr(std::int64_t p);
void GenNilPointer();
void GenBlock(const void* src, std::int32_t n);
// A length byte and the name's bytes, the length capped at 255; the bytes written.
std::int32_t GenSymName(const char* name);
// A short string as stored: its length byte and that many bytes; the bytes written.
std::int32_t GenPString(const std::uint8_t* s);
// n bytes at the current offset, contents undefined.
std::uint8_t* CodeAlloc(std::int32_t n);
void ExpandCode();
