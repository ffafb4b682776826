/*
 * Derives key and IV bytes from a password with any digest class, using either the PKCS#12
 * appendix B method or PBKDF1. DerivePbeKeyAndIv chooses the method. The PasswordBytes functions
 * turn UTF-16 code units into the bytes each method hashes, and the DeriveKey functions run the
 * iterated hashing through a TDigester, which owns one digest object per derivation. Every level
 * reports failure as False, and a first output may already be written when a later step fails.
 */
#include "pki/PbeKeyDerivation.h"

#include "pki/HashPrimitive.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <span>

namespace pki {
namespace {

using foundation::TSecureBytes;
using TPiece = std::span<const uint8_t>;

// The class's DigestSize and BlockSize; False for a class that is not a digest or
// leaves them abstract.
bool DigestSizes(const TClass& HashClass, int32_t& DigestSize, int32_t& BlockSize) {
  // A class outside the digest base has no sizes to ask for.
  if (!HashClass.InheritsFrom(THashPrimitive::Class)) return false;
  // An abstract digest class throws instead of answering, and this turns that into False.
  try {
    DigestSize = HashClass.DigestSize();
    BlockSize = HashClass.BlockSize();
  } catch (const EAbstractError&) {
    return false;
  }
  // Both lengths must be positive, because the PKCS#12 loop steps through output by the digest
  // length and rounds buffers to the block length.
  return DigestSize > 0 && BlockSize > 0;
}

// One digest object of the derivation's class in mode 7; every hash step runs Init,
// one Update per piece and Final on it.
class TDigester {
 public:
  // Hash_ stays null when the sizes are unusable, the object cannot be created or hash mode cannot
  // be selected. Ready reports this, and callers check it before any Run.
  explicit TDigester(const TClass& HashClass) {
    if (!DigestSizes(HashClass, DigestSize_, BlockSize_)) return;
    Hash_ = CreateObjectAs<THashPrimitive>(HashClass);
    if (Hash_ != nullptr && !Hash_->SelectMode(amHash)) Hash_.reset();
  }

  bool Ready() const { return Hash_ != nullptr; }
  size_t DigestSize() const { return static_cast<size_t>(DigestSize_); }
  size_t BlockSize() const { return static_cast<size_t>(BlockSize_); }

  // Digest := H(piece 1 || piece 2 ...). A piece may be Digest itself: the pieces are
  // read before Final replaces it.
  bool Run(std::initializer_list<TPiece> Pieces, TSecureBytes& Digest) {
    if (!Hash_->Init()) return false;
    for (TPiece piece : Pieces) {
      while (!piece.empty()) {
        // Update takes an int32 length, so a longer piece is fed in chunks of at most INT32_MAX
        // bytes.
        const size_t chunk = std::min<size_t>(piece.size(), std::numeric_limits<int32_t>::max());
        if (!Hash_->Update(piece.data(), static_cast<int32_t>(chunk))) return false;
        piece = piece.subspan(chunk);
      }
    }
    return Hash_->Final(Digest);
  }

 private:
  std::unique_ptr<THashPrimitive> Hash_;
  int32_t DigestSize_ = 0;
  int32_t BlockSize_ = 0;
};

// A buffer argument: Len >= 0, and data behind a positive length.
bool ValidBuffer(const void* Data, int32_t Len) { return Len >= 0 && (Len == 0 || Data != nullptr); }

// Repeats Source over Dest, which the caller sized to a multiple of the block length.
void FillRepeated(uint8_t* Dest, size_t DestLen, const uint8_t* Source, size_t SourceLen) {
  // Example: SourceLen 3 over DestLen 8 gives s0 s1 s2 s0 s1 s2 s0 s1. SourceLen must not be 0,
  // which the callers keep by testing the length first.
  for (size_t i = 0; i < DestLen; ++i) Dest[i] = Source[i % SourceLen];
}

// Block := (Block + Addend + 1) mod 2^(8 Len), both big-endian unsigned.
void AddPlusOne(uint8_t* Block, const uint8_t* Addend, size_t Len) {
  // The starting carry of 1 is the "+ 1". Example with Len 2: block 00 FF plus addend 00 00 gives
  // 1 + 255 = 256 in the last byte, which stores 00 and carries 1; the first byte becomes 01, so
  // the result is 01 00. A carry out of the first byte is dropped, which is the modulus.
  unsigned carry = 1;
  for (size_t k = Len; k-- > 0;) {
    carry += static_cast<unsigned>(Block[k]) + Addend[k];
    Block[k] = static_cast<uint8_t>(carry);
    carry >>= 8;
  }
}

// Example: Len 20 with Block 64 gives 83 / 64 * 64 = 64, while Len 0 gives 0, so an empty salt or
// password takes no room.
size_t RoundUp(size_t Len, size_t Block) { return (Len + Block - 1) / Block * Block; }

}  // namespace

bool Pkcs12DeriveKey(const uint8_t* P, int32_t PLen, const uint8_t* Salt, int32_t SaltLen, uint8_t ID,
                     int32_t Iterations, int32_t OutLen, uint8_t* Out, const TClass& HashClass) {
  // Zero lengths pass with any pointer. OutLen 0 still hashes one round and then succeeds without
  // writing.
  if (!ValidBuffer(P, PLen) || !ValidBuffer(Salt, SaltLen) || !ValidBuffer(Out, OutLen)) return false;
  TDigester hash(HashClass);
  if (!hash.Ready()) return false;
  const size_t u = hash.DigestSize();
  const size_t v = hash.BlockSize();

  // D is v copies of the ID byte, so the key and IV derivations of one password and salt hash
  // different prefixes.
  TSecureBytes d(v);
  std::memset(d.data(), ID, v);
  const size_t saltPart = RoundUp(static_cast<size_t>(SaltLen), v);
  const size_t passwordPart = RoundUp(static_cast<size_t>(PLen), v);
  TSecureBytes i(saltPart + passwordPart);
  if (SaltLen > 0) FillRepeated(i.data(), saltPart, Salt, static_cast<size_t>(SaltLen));
  if (PLen > 0) FillRepeated(i.data() + saltPart, passwordPart, P, static_cast<size_t>(PLen));

  TSecureBytes a;
  TSecureBytes b(v);
  size_t left = static_cast<size_t>(OutLen);
  // Each pass yields up to u more output bytes at out, and the loop is left only through a return.
  for (uint8_t* out = Out;; out += u) {
    // A digest of another length than the class declared is refused, since the copies below read u
    // bytes of a.
    if (!hash.Run({TPiece(d.data(), v), TPiece(i.data(), i.size())}, a) || a.size() != u) return false;
    // A count of 1 or less skips this loop, so the block is hashed once.
    for (int32_t c = 1; c < Iterations; ++c)
      if (!hash.Run({TPiece(a.data(), a.size())}, a) || a.size() != u) return false;
    // The last pass copies only what is left: OutLen 24 with u 20 copies 20 bytes, then 4.
    if (left > 0) std::memcpy(out, a.data(), std::min(left, u));
    if (left <= u) return true;
    left -= u;
    FillRepeated(b.data(), v, a.data(), u);
    for (size_t block = 0; block < i.size(); block += v) AddPlusOne(i.data() + block, b.data(), v);
  }
}

bool Pkcs12PasswordBytes(const char16_t* Password, int32_t Chars, const uint8_t* Salt, int32_t SaltLen, uint8_t ID,
                         int32_t Iterations, int32_t OutLen, uint8_t* Out, const TClass& HashClass) {
  // The limit keeps 2 * Chars + 2 within int32 for the length passed on: the largest allowed
  // count, 1073741822, gives 2147483646.
  if (!ValidBuffer(Password, Chars) || Chars > (std::numeric_limits<int32_t>::max() - 2) / 2) return false;
  // Big-endian UTF-16 and two zero bytes; nothing at all for the empty password.
  TSecureBytes p(Chars > 0 ? 2 * static_cast<size_t>(Chars) + 2 : 0);
  for (int32_t k = 0; k < Chars; ++k) {
    // High byte first, so code unit 0x00E9 becomes 00 E9.
    p[2 * k] = static_cast<uint8_t>(Password[k] >> 8);
    p[2 * k + 1] = static_cast<uint8_t>(Password[k]);
  }
  return Pkcs12DeriveKey(p.data(), static_cast<int32_t>(p.size()), Salt, SaltLen, ID, Iterations, OutLen, Out,
                         HashClass);
}

bool Pkcs5DeriveKey(const uint8_t* P, int32_t PLen, const uint8_t* Salt, int32_t SaltLen, int32_t Iterations,
                    int32_t Wanted, TSecureBytes& OutBuf, const TClass& HashClass) {
  // OutBuf is emptied first so that every failure leaves it empty.
  OutBuf.clear();
  if (Wanted < 1 || !ValidBuffer(P, PLen) || !ValidBuffer(Salt, SaltLen)) return false;
  TDigester hash(HashClass);
  if (!hash.Ready()) return false;
  TSecureBytes t;
  // T starts as H(P || salt), and an empty salt adds nothing.
  if (!hash.Run({TPiece(P, static_cast<size_t>(PLen)), TPiece(Salt, static_cast<size_t>(SaltLen))}, t)) return false;
  // Each further count rehashes T alone, and a count below 2 keeps the single hash.
  for (int32_t c = 1; c < Iterations; ++c)
    if (!hash.Run({TPiece(t.data(), t.size())}, t)) return false;
  if (t.size() < static_cast<size_t>(Wanted)) return false;
  OutBuf = TSecureBytes(t.data(), static_cast<size_t>(Wanted));
  return true;
}

bool Pkcs5PasswordBytes(const char16_t* Password, int32_t Chars, const uint8_t* Salt, int32_t SaltLen,
                        int32_t Iterations, int32_t Wanted, TSecureBytes& OutBuf, const TClass& HashClass) {
  OutBuf.clear();
  if (!ValidBuffer(Password, Chars)) return false;
  // The low byte of each code unit.
  TSecureBytes p(static_cast<size_t>(Chars));
  // Only the low byte survives, so 0x0141 and 0x0041 both become 41.
  for (int32_t k = 0; k < Chars; ++k) p[k] = static_cast<uint8_t>(Password[k]);
  return Pkcs5DeriveKey(p.data(), Chars, Salt, SaltLen, Iterations, Wanted, OutBuf, HashClass);
}

bool DerivePbeKeyAndIv(const char16_t* Password, int32_t Chars, const uint8_t* Salt, int32_t SaltLen,
                       int32_t Iterations, uint8_t* Key, int32_t KeyLen, uint8_t* IV, int32_t IVLen,
                       const TClass& HashClass, bool UsesPkcs12Kdf) {
  // Checked before either method, so an excessive count read from a file never starts hashing.
  if (Iterations > kMaxPbeIterations) return false;
  if (UsesPkcs12Kdf) {
    // The IV is a second, separate derivation with its own ID, run only after the key succeeds; a
    // failure there leaves Key already written.
    if (SaltLen < 1 || Iterations < 1) return false;
    return Pkcs12PasswordBytes(Password, Chars, Salt, SaltLen, kPkcs12KeyId, Iterations, KeyLen, Key, HashClass) &&
           Pkcs12PasswordBytes(Password, Chars, Salt, SaltLen, kPkcs12IvId, Iterations, IVLen, IV, HashClass);
  }
  if (!ValidBuffer(Key, KeyLen) || !ValidBuffer(IV, IVLen)) return false;
  // Summed in 64 bits so that two large int32 lengths cannot overflow.
  const int64_t wanted = static_cast<int64_t>(KeyLen) + IVLen;
  int32_t digestSize, blockSize;
  // The declared digest length is compared before any hashing. A 16-byte digest allows KeyLen 8
  // with IVLen 8, but not KeyLen 16 with IVLen 8.
  if (!DigestSizes(HashClass, digestSize, blockSize) || digestSize < wanted) return false;
  TSecureBytes dk;
  if (!Pkcs5PasswordBytes(Password, Chars, Salt, SaltLen, Iterations, static_cast<int32_t>(wanted), dk, HashClass) ||
      static_cast<int64_t>(dk.size()) < wanted)
    return false;
  if (KeyLen > 0) std::memcpy(Key, dk.data(), static_cast<size_t>(KeyLen));
  // The IV follows the key in the same digest: with KeyLen 8 and IVLen 8, Key gets bytes 0 to 7
  // and IV gets bytes 8 to 15.
  if (IVLen > 0) std::memcpy(IV, dk.data() + KeyLen, static_cast<size_t>(IVLen));
  return true;
}

}  // namespace pki
