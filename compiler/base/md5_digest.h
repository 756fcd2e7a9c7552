// Incremental MD5 digest (RFC 1321) in the compiler's interface: init, append any number of
// byte ranges, finish into 16 bytes. The block function is the platform library's.
#pragma once

#include <cstdint>

#include "../platform/md5.h"

struct MD5State {
    platform::Md5 md5;
};

void md5_init(MD5State* state);
void md5_append(MD5State* state, const std::uint8_t* bytes, std::int32_t n);
void md5_finish(MD5State* state, std::uint8_t digest[16]);
