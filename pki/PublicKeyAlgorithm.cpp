/*
 * Gives the public-key base class's default answers, each a refusal, an empty value or a pass, for
 * key classes that override only what they support. Also loads a public key from a BIT STRING with
 * its padding bits dropped.
 */
#include "pki/PublicKeyAlgorithm.h"

#include <limits>

namespace pki {

bool TPublicKeyAlgorithm::SetPublicKey(const uint8_t*, int32_t) { return false; }

TDerBlob TPublicKeyAlgorithm::GetPublicKey() const { return {}; }

int32_t TPublicKeyAlgorithm::KeyBits() const { return 0; }

bool TPublicKeyAlgorithm::ComputeSharedSecret(int32_t, foundation::TSecureBytes& Secret) {
  Secret.clear();
  return false;
}

bool TPublicKeyAlgorithm::ReservedKeyOpB() { return false; }

AnsiString TPublicKeyAlgorithm::GetKeyFingerprint(const uint8_t*, int32_t) const { return {}; }

// Every digest is accepted unless a subclass narrows the choice.
bool TPublicKeyAlgorithm::AcceptsDigest(const TClass&) const { return true; }

bool TPublicKeyAlgorithm::SupportsDigestOid(uint16_t) const { return false; }

const TClass* TPublicKeyAlgorithm::DefaultDigestClass() const { return nullptr; }

bool TPublicKeyAlgorithm::ReservedKeyOpC(THashPrimitive&) { return true; }

bool LoadPublicKeyFromBitString(TPublicKeyAlgorithm& Key, const TDerBitString& Bits) {
  // The reader never makes a longer BIT STRING; anything beyond an int32 is refused
  // rather than cut.
  if (Bits.Data.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
  const auto len = static_cast<int32_t>(Bits.Data.size());
  // Whole-byte keys, and an empty string whatever its count, go straight to SetPublicKey.
  if (Bits.UnusedBits == 0 || Bits.Data.empty()) return Key.SetPublicKey(Bits.Data.data(), len);
  // Example: 3 bytes with UnusedBits 10 keep 2 bytes.
  const int32_t kept = len - Bits.UnusedBits / 8;  // UnusedBits is at most 255: no overflow
  if (kept < 1) return false;
  foundation::TSecureBytes copy(Bits.Data.data(), static_cast<size_t>(kept));
  // Clears the unused low bits. UnusedBits 10 gives the mask 0xFF << 2 = 0xFC, and a multiple of 8
  // gives 0xFF, which keeps the last kept byte whole.
  copy[kept - 1] &= static_cast<uint8_t>(0xFF << (Bits.UnusedBits % 8));
  return Key.SetPublicKey(copy.data(), kept);
}

}  // namespace pki
