// Incremental MD5 digest in the compiler's interface, over the project's MD5.

#include "md5_digest.h"

#include <cstring>

void md5_init(MD5State* state) { state->md5.reset(); }

void md5_append(MD5State* state, const std::uint8_t* bytes, std::int32_t n) {
    if (n > 0) state->md5.update(bytes, static_cast<std::size_t>(n));
}

void md5_finish(MD5State* state, std::uint8_t digest[16]) {
    platform::Md5::Digest d = state->md5.finish();
    std::memcpy(digest, d.data(), d.size());
}
