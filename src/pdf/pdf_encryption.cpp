/*
 * Builds the encryption dictionary and encrypts object data with RC4 under keys made by MD5.
 * AsString works in a fixed chain: the padded passwords give "/O"; the padded user password, "/O",
 * the permissions and the document identifier give the document key; that key gives "/U". The key
 * then goes to the device, and EncryptObjectBytes derives a separate key from it for each object
 * number. A reader repeats the same steps, so a change in the order or in any input makes the file
 * impossible to open.
 */
#include "pdf/pdf_encryption.h"

#include <sys/random.h>

#include <cstring>
#include <string>

#include "pdf/md5_rc4.h"
#include "pdf/pdf_device.h"

namespace plenor {

namespace {

constexpr TPxPasswordBlock kPadding = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                       0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                       0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Writes a PDF hex string, which needs no escaping whatever the bytes are: 0A FF becomes <0aff>.
std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "<";
  for (std::uint8_t b : bytes) out += {kDigits[b >> 4], kDigits[b & 15]};
  return out + ">";
}

// Wipes key material on every path out of a scope.
template <class T>
struct Wiped {
  // T has to be plain bytes, as the destructor overwrites it raw. explicit_bzero is used because a
  // compiler may drop an ordinary memset on an object about to die.
  T value{};
  ~Wiped() { explicit_bzero(&value, sizeof value); }
};

// MD5 of 16 bytes, 50 more times (128-bit keys).
void Strengthen(TMd5Digest& digest) {
  for (int k = 0; k < 50; ++k) digest = Md5(digest);
}

// RC4 with the key, then (128 bits) 19 more passes with the key's bytes
// XOR the pass number, each with a fresh state.
void KeyedPasses(std::span<const std::uint8_t> key, std::uint8_t* data, int count, bool strong) {
  // Works in place. The key may have at most 16 bytes, the size of passKey; the callers pass 5 or
  // 16.
  TRc4State state;
  Rc4SetKey(state, key.data(), int(key.size()));
  Rc4Crypt(state, data, data, count);
  if (!strong) return;
  Wiped<std::array<std::uint8_t, 16>> passKey;
  for (int i = 1; i <= 19; ++i) {
    for (std::size_t k = 0; k < key.size(); ++k) passKey.value[k] = key[k] ^ std::uint8_t(i);
    Rc4SetKey(state, passKey.value.data(), int(key.size()));
    Rc4Crypt(state, data, data, count);
  }
  explicit_bzero(&state, sizeof state);
}

}  // namespace

// "abc" gives its 3 bytes and the first 29 of the padding; an empty password gives the whole
// padding, and one of 32 bytes or more gets none.
TPxPasswordBlock PadPassword(std::string_view password) {
  TPxPasswordBlock block = kPadding;
  std::size_t n = 0;
  while (n < password.size() && n < 32 && password[n] != '\0') ++n;
  std::memcpy(block.data(), password.data(), n);
  std::memcpy(block.data() + n, kPadding.data(), 32 - n);
  return block;
}

std::int32_t EncryptionPermissions(const TPxPDFEncryption& e, TPxPDFSecurity security) {
  const bool strong = security == wpp128bit;
  // The starting value grants nothing and prints as -3904. With 40 bits, printing (0x4) and
  // copying (0x10) make 0xFFFFF0D4, which is -3884. The flags tested together with strong have no
  // effect at 40 bits.
  std::uint32_t p = 0xFFFFF0C0u;
  // At 128 bits full printing needs both 0x4 and 0x800; 0x4 alone allows low quality only.
  if (e.Has(wpEnablePrinting)) p |= strong && !e.Has(wpLowQualityPrintOnly) ? 0x804 : 0x4;
  if (e.Has(wpEnableChanging)) p |= 0x8;
  if (e.Has(wpEnableCopying)) p |= 0x10;
  if (e.Has(wpEnableForms)) p |= 0x20;
  if (strong && e.Has(wpEnableFormFieldFillIn)) p |= 0x100;
  if (strong && e.Has(wpEnableAccessibilityOp)) p |= 0x200;
  if (strong && e.Has(wpEnableDocAssembly)) p |= 0x400;
  return std::int32_t(p);
}

std::int32_t TPxPDFEncryptInfo::Permissions() const {
  return EncryptionPermissions(Owner().Encryption, Owner().Security);
}

std::string TPxPDFEncryptInfo::AsString() {
  TPxPDFDevice& d = Owner();
  const bool strong = d.Security == wpp128bit;
  const int n = strong ? 16 : 5;
  // Taken once, since the number printed as "/P" must be the very one mixed into the document key.
  const std::int32_t permissions = Permissions();
  Wiped<TPxPasswordBlock> user, source;
  user.value = PadPassword(d.UserPassword);

  // "/O": from the owner password, else the user password, else random
  // bytes from the system (never a clock-seeded generator).
  if (!d.OwnerPassword.empty()) {
    source.value = PadPassword(d.OwnerPassword);
  } else if (!d.UserPassword.empty()) {
    source.value = user.value;
  } else if (getrandom(source.value.data(), source.value.size(), 0) != ssize_t(source.value.size())) {
    throw Exception("No random bytes for the owner key");
  }
  Wiped<TMd5Digest> digest;
  digest.value = Md5(source.value);
  if (strong) Strengthen(digest.value);
  // A copy, because the padded user password is needed again for the document key. "/O" is that
  // password encrypted under a key from the owner password, so the owner password can recover it.
  std::array<std::uint8_t, 32> owner = user.value;
  KeyedPasses(std::span(digest.value.data(), std::size_t(n)), owner.data(), 32, strong);

  // The document key.
  TMd5Context context;
  Md5Update(context, user.value.data(), 32);
  Md5Update(context, owner.data(), 32);
  // Low byte first on every platform: -3904 (0xFFFFF0C0) goes in as C0 F0 FF FF.
  const std::uint8_t p[4] = {std::uint8_t(permissions), std::uint8_t(permissions >> 8), std::uint8_t(permissions >> 16),
                             std::uint8_t(std::uint32_t(permissions) >> 24)};
  Md5Update(context, p, 4);
  Md5Update(context, d.DocumentID().data(), 16);
  digest.value = Md5Final(context);
  if (strong) Strengthen(digest.value);
  Wiped<std::array<std::uint8_t, 16>> key;
  std::memcpy(key.value.data(), digest.value.data(), std::size_t(n));
  // The span points to a local array that is wiped on return, so it must not be kept beyond the
  // call.
  d.SetDocumentKey(std::span(key.value.data(), std::size_t(n)));

  // "/U".
  std::array<std::uint8_t, 32> userEntry = kPadding;
  if (strong) {
    // The 16 checked bytes, then the first 16 bytes of the padding.
    std::memcpy(userEntry.data() + 16, kPadding.data(), 16);
    // Md5Final has ended the first digest, so the context must be started anew.
    Md5Init(context);
    Md5Update(context, kPadding.data(), 32);
    Md5Update(context, d.DocumentID().data(), 16);
    const TMd5Digest check = Md5Final(context);
    std::memcpy(userEntry.data(), check.data(), 16);
    KeyedPasses(std::span(key.value.data(), 16), userEntry.data(), 16, true);
  } else {
    // With 40 bits "/U" is simply the whole padding string encrypted in one pass.
    KeyedPasses(std::span(key.value.data(), 5), userEntry.data(), 32, false);
  }
  return "/Filter/Standard\n" + std::string(strong ? "/R 3 /V 2 /Length 128" : "/R 2 /V 1") + "\n/O" + Hex(owner) +
         "\n/U" + Hex(userEntry) + "\n/P " + std::to_string(permissions);
}

void EncryptObjectBytes(std::span<const std::uint8_t> documentKey, int objectNumber, std::uint8_t* bytes,
                        std::size_t count) {
  if (count == 0) return;
  TMd5Context context;
  Md5Update(context, documentKey.data(), std::int64_t(documentKey.size()));
  // The low three bytes of the object number, then two bytes for generation 0: object 258 adds 02
  // 01 00 00 00.
  const std::uint8_t suffix[5] = {std::uint8_t(objectNumber), std::uint8_t(objectNumber >> 8),
                                  std::uint8_t(objectNumber >> 16), 0, 0};
  Md5Update(context, suffix, 5);
  Wiped<TMd5Digest> digest;
  digest.value = Md5Final(context);
  TRc4State state;
  // The object key is 5 bytes longer than the document key but no more than 16: 5 gives 10, 16
  // stays 16.
  Rc4SetKey(state, digest.value.data(), int(std::min<std::size_t>(documentKey.size() + 5, 16)));
  Rc4Crypt(state, bytes, bytes, std::int64_t(count));
  explicit_bzero(&state, sizeof state);
}

}  // namespace plenor
