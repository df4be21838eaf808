#pragma once
// The two primitives of the standard security handler: MD5 (RFC 1321),
// which also tells identical images apart, and the RC4 stream cipher. Both
// are small and exactly what the PDF format asks; the writer links no
// cryptography library.

#include <array>
#include <cstdint>
#include <span>

namespace plenor {

struct TMd5Context {
  std::uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  std::uint64_t bits = 0;  // message length in bits
  std::uint8_t block[64] = {};
};

using TMd5Digest = std::array<std::uint8_t, 16>;

void Md5Init(TMd5Context& context);
// Adds the bytes; a count of 0 or less does nothing.
void Md5Update(TMd5Context& context, const std::uint8_t* bytes, std::int64_t count);
// The digest (the four chaining words, low byte first); the context is
// wiped.
TMd5Digest Md5Final(TMd5Context& context);
// The digest of the bytes.
TMd5Digest Md5(std::span<const std::uint8_t> bytes);

struct TRc4State {
  std::uint8_t s[256] = {};
  std::uint8_t i = 0, j = 0;
};

// Sets up the permutation for the key (1 to 256 bytes); both indexes 0.
void Rc4SetKey(TRc4State& state, const std::uint8_t* key, int length);
// Output byte k is input byte k XOR the next keystream byte; the state
// carries on from call to call. Input and output may be the same bytes.
void Rc4Crypt(TRc4State& state, const std::uint8_t* input, std::uint8_t* output, std::int64_t count);

}  // namespace plenor
