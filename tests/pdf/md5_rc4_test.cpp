// MD5 against RFC 1321's test suite (also fed in pieces across block
// boundaries) and RC4 against the keystreams of RFC 6229.

#include "pdf/md5_rc4.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plenor {
namespace {

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) out += {kDigits[b >> 4], kDigits[b & 15]};
  return out;
}

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Md5, DigestsOfTheRfcTestSuite) {
  const std::pair<std::string, std::string> rows[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : rows) {
    EXPECT_EQ(Hex(Md5(Bytes(text))), digest) << '"' << text << '"';
    // The same bytes in pieces of 1, 63 and the rest give the same digest.
    TMd5Context context;
    Md5Init(context);
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::int64_t n = std::int64_t(text.size());
    const std::int64_t a = std::min<std::int64_t>(1, n), b = std::min<std::int64_t>(64, n);
    Md5Update(context, p, a);
    Md5Update(context, p + a, b - a);
    Md5Update(context, p + b, -5);  // a negative count does nothing
    Md5Update(context, p + b, n - b);
    EXPECT_EQ(Hex(Md5Final(context)), digest) << "in pieces: \"" << text << '"';
  }
}

TEST(Rc4, KeystreamsOfRfc6229) {
  struct Row {
    std::vector<std::uint8_t> key;
    std::string first32;
  };
  const Row rows[] = {
      {{1, 2, 3, 4, 5}, "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919"},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
       "9ac7cc9a609d1ef7b2932899cde41b975248c4959014126a6e8a84f11d1a9e1c"},
  };
  for (const Row& row : rows) {
    TRc4State state;
    Rc4SetKey(state, row.key.data(), int(row.key.size()));
    std::uint8_t zeros[32] = {}, out[32];
    // Two calls carry the state on.
    Rc4Crypt(state, zeros, out, 10);
    Rc4Crypt(state, zeros + 10, out + 10, 22);
    EXPECT_EQ(Hex(out), row.first32);
    // Crypting again with a fresh state gives the input back, in place.
    Rc4SetKey(state, row.key.data(), int(row.key.size()));
    Rc4Crypt(state, out, out, 32);
    EXPECT_EQ(Hex(out), std::string(64, '0'));
  }
}

}  // namespace
}  // namespace plenor
