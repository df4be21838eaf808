#pragma once
// The standard security handler: the encryption dictionary, the document
// key it derives from the passwords, the permissions and the document
// identifier, and the key of each object. RC4 with 40 bits (revision 2)
// or 128 bits (revision 3), as the stored forms ask; keys come from MD5.
//
// Passwords are 8-bit texts; only their first 32 bytes count. The padded
// copies are wiped once the key is made, and no password is ever written
// anywhere but into the key derivation.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pdf/pdf_object.h"
#include "pdf/pdf_settings.h"

namespace plenor {

using TPxPasswordBlock = std::array<std::uint8_t, 32>;

// The first bytes of the password up to 32 (a NUL ends it earlier),
// filled up to 32 with the standard padding string.
TPxPasswordBlock PadPassword(std::string_view password);
// The value of "/P": the permission bits the encryption settings grant.
std::int32_t EncryptionPermissions(const TPxPDFEncryption& encryption, TPxPDFSecurity security);

// The encryption dictionary; its own strings are never encrypted.
class TPxPDFEncryptInfo : public TPxCustomPDFType {
 public:
  explicit TPxPDFEncryptInfo(TPxPDFDevice& owner) : TPxCustomPDFType(owner) { NoEncryption = true; }
  const char* ClassName() const override { return "TPxPDFEncryptInfo"; }
  // The dictionary body; makes "/O", then the document key and "/U", and
  // hands the key to the device.
  std::string AsString() override;
  std::int32_t Permissions() const;
};

// RC4 over the bytes with the key of the object (document key, object
// number, generation 0); n is the document key's length (5 or 16).
void EncryptObjectBytes(std::span<const std::uint8_t> documentKey, int objectNumber, std::uint8_t* bytes,
                        std::size_t count);

}  // namespace plenor
