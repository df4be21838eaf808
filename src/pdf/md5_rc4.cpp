/*
 * Computes MD5 digests of data that may arrive in pieces, and runs the RC4 keystream over a
 * buffer. Md5Update gathers bytes in the context's block and hands it to Transform when 64 are
 * there; Md5Final pads through the same call, so the context's bit count serves both as message
 * length and as fill level of the block. Rc4SetKey must run before the first Rc4Crypt on a state.
 */
#include "pdf/md5_rc4.h"

#include <cstring>
#include <utility>

namespace plenor {

namespace {

constexpr std::uint32_t Rotate(std::uint32_t x, int n) { return x << n | x >> (32 - n); }

// The 64 constants: floor(abs(sin(i + 1)) × 2^32).
constexpr std::uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

void Transform(std::uint32_t state[4], const std::uint8_t block[64]) {
  std::uint32_t x[16];
  for (int k = 0; k < 16; ++k)
    x[k] = std::uint32_t(block[4 * k]) | std::uint32_t(block[4 * k + 1]) << 8 | std::uint32_t(block[4 * k + 2]) << 16 |
           std::uint32_t(block[4 * k + 3]) << 24;
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    const int round = i / 16;
    std::uint32_t f;
    int g;
    // A round reads each of the 16 words once, in its own order: step 17 falls in round 1 and
    // takes word (5 × 17 + 1) % 16 = 6.
    switch (round) {
      case 0: f = (b & c) | (~b & d), g = i; break;
      case 1: f = (d & b) | (~d & c), g = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d, g = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d), g = (7 * i) % 16; break;
    }
    const std::uint32_t next = b + Rotate(a + f + kSines[i] + x[g], kShifts[round][i % 4]);
    a = d, d = c, c = b, b = next;
  }
  state[0] += a, state[1] += b, state[2] += c, state[3] += d;
}

}  // namespace

void Md5Init(TMd5Context& context) { context = TMd5Context{}; }

void Md5Update(TMd5Context& context, const std::uint8_t* bytes, std::int64_t count) {
  if (count <= 0) return;
  // Taken before the count grows, as it is the fill level left by earlier calls: 560 bits are 70
  // bytes, so 6 are waiting.
  std::size_t used = std::size_t(context.bits / 8 % 64);
  context.bits += std::uint64_t(count) * 8;
  while (count > 0) {
    const std::size_t n = std::min<std::size_t>(64 - used, std::size_t(count));
    std::memcpy(context.block + used, bytes, n);
    used += n, bytes += n, count -= std::int64_t(n);
    if (used == 64) {
      Transform(context.state, context.block);
      used = 0;
    }
  }
}

TMd5Digest Md5Final(TMd5Context& context) {
  // Kept aside because the padding goes through Md5Update, which adds to the context's count.
  const std::uint64_t bits = context.bits;
  std::uint8_t tail[72] = {0x80};
  const std::size_t used = std::size_t(bits / 8 % 64);
  // The 8 length bytes must end a block: 3 bytes used take 53 of padding, 60 used take 60 and
  // spill into a second block. At 56 used the padding is 64, which fills the 72 bytes of the tail
  // exactly.
  const std::size_t padding = used < 56 ? 56 - used : 120 - used;
  for (int k = 0; k < 8; ++k) tail[padding + k] = std::uint8_t(bits >> (8 * k));
  Md5Update(context, tail, std::int64_t(padding + 8));
  TMd5Digest digest;
  for (int k = 0; k < 16; ++k) digest[k] = std::uint8_t(context.state[k / 4] >> (8 * (k % 4)));
  context = TMd5Context{};
  return digest;
}

TMd5Digest Md5(std::span<const std::uint8_t> bytes) {
  TMd5Context context;
  Md5Update(context, bytes.data(), std::int64_t(bytes.size()));
  return Md5Final(context);
}

void Rc4SetKey(TRc4State& state, const std::uint8_t* key, int length) {
  for (int k = 0; k < 256; ++k) state.s[k] = std::uint8_t(k);
  std::uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    // A short key repeats (step 7 of a 5-byte key adds byte 2), so the length must not be 0.
    j = std::uint8_t(j + state.s[k] + key[k % length]);
    std::swap(state.s[k], state.s[j]);
  }
  state.i = state.j = 0;
}

void Rc4Crypt(TRc4State& state, const std::uint8_t* input, std::uint8_t* output, std::int64_t count) {
  std::uint8_t i = state.i, j = state.j;
  for (std::int64_t k = 0; k < count; ++k) {
    i = std::uint8_t(i + 1);
    j = std::uint8_t(j + state.s[i]);
    std::swap(state.s[i], state.s[j]);
    output[k] = input[k] ^ state.s[std::uint8_t(state.s[i] + state.s[j])];
  }
  state.i = i, state.j = j;
}

}  // namespace plenor
