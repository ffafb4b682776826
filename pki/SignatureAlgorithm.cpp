#include "pki/SignatureAlgorithm.h"

#include "pki/DerReader.h"
#include "pki/DerWriter.h"
#include "pki/GenericEncoders.h"

#include <openssl/crypto.h>

namespace pki {
namespace {

bool Refuse() {
  ParseFailed();
  return false;
}

// The key object's mode for a signature mode: 3 to verify, 2 to sign.
uint8_t KeyModeOf(uint8_t Mode) { return Mode == amVerify ? 3 : 2; }

int32_t ByteCount(const foundation::TSecureBytes& Bytes) { return static_cast<int32_t>(Bytes.size()); }

bool SameBytes(const foundation::TSecureBytes& A, const foundation::TSecureBytes& B) {
  // Different sizes are unequal and two empty buffers are equal; only equal, non-empty buffers
  // reach CRYPTO_memcmp, whose time does not depend on where they differ.
  return A.size() == B.size() && (A.empty() || CRYPTO_memcmp(A.data(), B.data(), A.size()) == 0);
}

}  // namespace

TPublicKeyAlgorithm* TSignatureAlgorithmPrimitive::EnsureKeyObject() {
  // The key object is made on first need and given the stored KeyParameter, so a SetKeyParameter
  // call made earlier still reaches it. It is null when KeyClass cannot be made, and every caller
  // then fails.
  if (KeyObject == nullptr) {
    KeyObject = CreateObjectAs<TPublicKeyAlgorithm>(KeyClass());
    if (KeyObject != nullptr) KeyObject->SetKeyParameter(KeyParameter);
  }
  return KeyObject.get();
}

THashPrimitive* TSignatureAlgorithmPrimitive::EnsureDigestObject() {
  if (DigestObject == nullptr) DigestObject = CreateObjectAs<THashPrimitive>(HashClass());
  return DigestObject.get();
}

bool TSignatureAlgorithmPrimitive::SelectMode(uint8_t NewMode) {
  // If Mode still holds a supported bit, a mode was already chosen, so a second call fails. The
  // key gets mode 3 for verifying and mode 2 otherwise.
  if ((SupportedModes() & ModeBit(Mode)) != 0) return false;  // the mode is taken once
  if (!TsmAlgorithm::SelectMode(NewMode)) return false;
  TPublicKeyAlgorithm* key = EnsureKeyObject();
  return key != nullptr && key->SelectMode(KeyModeOf(NewMode));
}

bool TSignatureAlgorithmPrimitive::SetKeyParameter(int32_t Value) {
  KeyParameter = Value;
  if (KeyObject != nullptr) KeyObject->SetKeyParameter(Value);
  return true;
}

bool TSignatureAlgorithmPrimitive::SetKey(const uint8_t* Key, int32_t Len) {
  TPublicKeyAlgorithm* key = EnsureKeyObject();
  return key != nullptr && key->SetKey(Key, Len);
}

bool TSignatureAlgorithmPrimitive::SetPublicKey(const uint8_t* Data, int32_t Len) {
  TPublicKeyAlgorithm* key = EnsureKeyObject();
  return key != nullptr && key->SetPublicKey(Data, Len);
}

int32_t TSignatureAlgorithmPrimitive::KeyBits() const { return KeyObject != nullptr ? KeyObject->KeyBits() : 0; }

bool TSignatureAlgorithmPrimitive::AcceptsDigest(const TClass& DigestClass) const {
  // Only OID indexes are compared, so any class with the digest's OID is accepted.
  return DigestClass.OidIndex() == HashClass().OidIndex();
}

void TSignatureAlgorithmPrimitive::ComputeDigest(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& Blob) {
  // Blob is cleared first, so every failure below leaves it empty, and Process and Verify treat an
  // empty Blob as failure.
  Blob.clear();
  THashPrimitive* digest = EnsureDigestObject();
  if (digest == nullptr) return;
  foundation::TSecureBytes value;
  try {
    // The SHA-2 classes are identifiers whose digest operations stay abstract: they
    // give no digest rather than an error.
    if (!digest->SelectMode(amHash) || !digest->Process(Data, Len, value) || value.empty()) return;
  } catch (const EAbstractError&) {
    return;
  }
  // Without DigestInfo the bare hash is the result, for example 20 bytes for SHA-1. With it, the
  // result is SEQUENCE { digest AlgorithmIdentifier, OCTET STRING hash }.
  if (!UsesDigestInfo()) {
    Blob = std::move(value);
    return;
  }
  TDerBlob info = DerEncodeSequence(EncodeAlgorithmIdentifier(*digest), DerEncodeOctetString(value.data(), ByteCount(value)));
  Blob = foundation::TSecureBytes(info.Data(), static_cast<size_t>(info.Len()));
  FreeDerBlob(info);
}

bool TSignatureAlgorithmPrimitive::Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData) {
  // A wrong mode or a failed BeginProcess reports to ParseFailed; a missing key or digest below
  // fails without reporting.
  if (!BeginProcess(OutData) || Mode != amSign) return Refuse();
  TPublicKeyAlgorithm* key = EnsureKeyObject();
  if (key == nullptr) return false;
  foundation::TSecureBytes digest;
  ComputeDigest(Data, Len, digest);
  if (digest.empty()) return false;
  // A key that produces no signature has not signed, whatever it answers.
  if (!key->Process(digest.data(), ByteCount(digest), OutData) || OutData.empty()) {
    OutData.clear();
    return false;
  }
  return true;
}

bool TSignatureAlgorithmPrimitive::Verify(const uint8_t* Data, int32_t Len, const uint8_t* Signature,
                                          int32_t SignatureLen) {
  TPublicKeyAlgorithm* key = EnsureKeyObject();
  if (key == nullptr || EnsureDigestObject() == nullptr) return false;
  foundation::TSecureBytes digest;
  ComputeDigest(Data, Len, digest);
  if (digest.empty()) return false;
  // The key receives the same digest, bare or as a DigestInfo, that Process would have signed.
  return key->VerifyDigest(digest.data(), ByteCount(digest), Signature, SignatureLen);
}

// ---- RSA --------------------------------------------------------------------------------------

bool TRSASignatureAlgorithmPrimitive::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  return DecodeNullParameters(*this, Data, Len, Pos);
}

TDerBlob TRSASignatureAlgorithmPrimitive::Encode() const { return EncodeNullParameters(*this); }

bool TRSASignatureAlgorithmPrimitive::Verify(const uint8_t* Data, int32_t Len, const uint8_t* Signature,
                                             int32_t SignatureLen) {
  TPublicKeyAlgorithm* key = EnsureKeyObject();
  if (key == nullptr || EnsureDigestObject() == nullptr) return false;
  foundation::TSecureBytes block;
  // The key recovers the signed block from the signature. A block as long as the digest is
  // compared with the bare hash, and any other length is parsed as a DigestInfo: with SHA-1, a
  // 20-byte block is compared directly and a 35-byte block is parsed.
  if (!key->Process(Signature, SignatureLen, block) || block.empty()) return false;
  foundation::TSecureBytes expected;
  try {
    if (DigestObject->DigestSize() == ByteCount(block)) {
      if (!DigestObject->SelectMode(amHash) || !DigestObject->Process(Data, Len, expected)) return false;
      return SameBytes(block, expected);
    }
    // A DigestInfo: its algorithm must be the signature's digest, and becomes the
    // digest object.
    int32_t pos = 0;
    TDerSequenceContext seq;
    if (!DerOpenSequence(block.data(), ByteCount(block), pos, seq) ||
        !DerNextElement(block.data(), ByteCount(block), pos, seq))
      return false;
    std::unique_ptr<TsmAlgorithm> named = ReadAlgorithmIdentifier(block.data(), ByteCount(block), pos);
    foundation::TSecureBytes signedDigest;
    // The DigestInfo must name the signature's own digest OID, hold the hash as a universal OCTET
    // STRING (tag 4), and end there.
    if (named == nullptr || named->OidIndex() != HashClass().OidIndex() ||
        !DerNextElement(block.data(), ByteCount(block), pos, seq) ||
        !DerReadContent(block.data(), ByteCount(block), pos, 4, kDerClassUniversal, signedDigest) ||
        !DerMoreElements(block.data(), ByteCount(block), pos, seq) || seq.More)
      return false;
    std::unique_ptr<THashPrimitive> digest = DynamicUniqueCast<THashPrimitive>(std::move(named));
    if (digest == nullptr || !digest->SelectMode(amHash) || !digest->Process(Data, Len, expected)) return false;
    // Later calls use the digest object read from the signature.
    DigestObject = std::move(digest);
    return SameBytes(signedDigest, expected);
  } catch (const EAbstractError&) {
    return false;
  }
}

// ---- Parameters of the key ----------------------------------------------------------------------

bool TSignatureAlgorithmPrimitiveWithPar::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // Any read marks the parameters present, and the key object keeps what it reads.
  ParamsAbsent = false;
  TPublicKeyAlgorithm* key = EnsureKeyObject();
  return key != nullptr && key->Decode(Data, Len, Pos);
}

TDerBlob TSignatureAlgorithmPrimitiveWithPar::Encode() const {
  // If no key object exists yet, the parameters a new KeyClass object writes are used, and that
  // object is not kept.
  if (ParamsAbsent) return {};
  if (KeyObject != nullptr) return KeyObject->Encode();
  std::unique_ptr<TPublicKeyAlgorithm> key = CreateObjectAs<TPublicKeyAlgorithm>(KeyClass());
  return key != nullptr ? key->Encode() : TDerBlob();
}

// Every call reports to ParseFailed and fails.
bool TaDSASignatureAlgorithmPrimitive::Decode(const uint8_t*, int32_t, int32_t&) { return Refuse(); }

}  // namespace pki
