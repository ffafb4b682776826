/*
 * Implements the RSA, DSA and Certicom elliptic-curve algorithm classes: how each reads and writes
 * its AlgorithmIdentifier parameters, its key fingerprint as MD5 hex text, and the digests it
 * accepts. RSA has NULL parameters and produces no keys. DSA keeps its parameters as raw DER and
 * computes nothing. The curve class tells NULL, named-curve OID and explicit parameters apart, and
 * holds a private key parsed from and written to a two-element SEQUENCE.
 */
#include "pki/PublicKeyAlgorithms.h"

#include "foundation/CryptC.h"
#include "pki/DerReader.h"
#include "pki/DerWriter.h"
#include "pki/HashPrimitive.h"

#include <algorithm>

namespace pki {
namespace {

bool Refuse() {
  // Records the parse failure as a notice before returning False.
  ParseFailed();
  return false;
}

bool IsShaDigest(uint16_t Index) {
  // Compares OID table indexes, so a digest counts as SHA only through these registered classes.
  return Index == TaSHA1::Class.OidIndex() || Index == TaSHA224::Class.OidIndex() ||
         Index == TaSHA256::Class.OidIndex() || Index == TaSHA384::Class.OidIndex() ||
         Index == TaSHA512::Class.OidIndex();
}

constexpr uint32_t kTagInteger = 2;

}  // namespace

bool DecodeRawParameters(foundation::TSecureBytes& Raw, const uint8_t* Data, int32_t Len, int32_t& Pos) {
  foundation::TSecureBytes element;
  // The element is read into a temporary so that Raw keeps its old bytes on failure.
  if (!DerReadElement(Data, Len, Pos, element)) return false;
  Raw = std::move(element);
  return true;
}

// Writes back exactly the stored bytes, tag and length included.
TDerBlob EncodeRawParameters(const foundation::TSecureBytes& Raw) { return TDerBlob(Raw.Clone()); }

// ---- RSA ----------------------------------------------------------------------------------------

bool TaRSA::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  return DecodeNullParameters(*this, Data, Len, Pos);
}

TDerBlob TaRSA::Encode() const { return EncodeNullParameters(*this); }

TDerBlob TaRSA::GetKey() const {
  // RSA keys are not produced here: the call is recorded as a failure and gives nothing.
  ParseFailed();
  return {};
}

TDerBlob TaRSA::GetPublicKey() const {
  ParseFailed();
  return {};
}

AnsiString TaRSA::GetKeyFingerprint(const uint8_t* KeyData, int32_t KeyLen) const {
  int32_t pos = 0;
  TDerSequenceContext seq;
  foundation::TSecureBytes modulus;
  // The fingerprint covers only the content of the first INTEGER in the key SEQUENCE, and any
  // fault in reading it gives empty text.
  if (KeyData == nullptr || !DerOpenSequence(KeyData, KeyLen, pos, seq) || !DerNextElement(KeyData, KeyLen, pos, seq) ||
      !DerReadContent(KeyData, KeyLen, pos, kTagInteger, kDerClassUniversal, modulus))
    return {};
  return foundation::Md5Hex(modulus.data(), modulus.size());
}

// Accepts MD5 and the five SHA digests, while the curve class accepts only the SHA ones.
bool TaRSA::SupportsDigestOid(uint16_t Index) const { return Index == TaMD5::Class.OidIndex() || IsShaDigest(Index); }

const TClass* TaRSA::DefaultDigestClass() const { return &TaSHA1::Class; }

// ---- DSA ----------------------------------------------------------------------------------------

bool TaDSA::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // Any element is taken as the parameters, so after a successful read the parameters are marked
  // present.
  ParamsAbsent = false;
  return DecodeRawParameters(RawParameters, Data, Len, Pos);
}

TDerBlob TaDSA::Encode() const { return EncodeRawParameters(RawParameters); }

bool TaDSA::Process(const uint8_t*, int32_t, foundation::TSecureBytes& OutData) {
  // No DSA arithmetic: the mode is checked and nothing is produced, which is a failure.
  BeginProcess(OutData);
  return false;
}

AnsiString TaDSA::GetKeyFingerprint(const uint8_t* KeyData, int32_t KeyLen) const {
  int32_t pos = 0;
  if (KeyData == nullptr) return {};
  // The first element of the key data is read as a big number, and its unsigned big-endian bytes
  // from BN_bn2bin are what gets hashed.
  const TBigNum value = DerReadBigNum(KeyData, KeyLen, pos);
  if (value == nullptr) return {};
  foundation::TSecureBytes magnitude(static_cast<size_t>(BN_num_bytes(value.get())));
  BN_bn2bin(value.get(), magnitude.data());
  return foundation::Md5Hex(magnitude.data(), magnitude.size());
}

// ---- Elliptic curve ---------------------------------------------------------------------------

bool TCerticomEllipticCurve::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // Every flag is reset first so that state from an earlier decode does not carry into this one.
  NullParameters = false;
  ParametersRead = false;
  ParamsAbsent = false;
  ExplicitParameters.clear();
  TDerIdentifier id;
  if (!DerPeekIdentifier(Data, Len, Pos, id)) return false;
  // Universal tag 5 is NULL and tag 6 is an OBJECT IDENTIFIER; any other element is stored raw as
  // explicit parameters.
  if (id.Is(kDerClassUniversal, false, 5)) {
    if (!DerReadNull(Data, Len, Pos)) return false;
    NullParameters = true;
  } else if (id.Is(kDerClassUniversal, false, 6)) {
    // The OID is kept as read too, so that a curve outside the table is written back.
    foundation::TSecureBytes oid;
    if (!DecodeRawParameters(oid, Data, Len, Pos)) return false;
    int32_t at = 0;
    uint16_t index;
    // The OID is parsed from its own copy, with at counting from 0 in that copy.
    if (!DerReadOidIndex(oid.data(), static_cast<int32_t>(oid.size()), at, index)) return false;
    CurveOid = index;
    ExplicitParameters = std::move(oid);
  } else if (!DecodeRawParameters(ExplicitParameters, Data, Len, Pos)) {
    return false;
  }
  ParametersRead = true;
  return true;
}

TDerBlob TCerticomEllipticCurve::Encode() const {
  if (ParamsAbsent) return {};
  // A curve that was never decoded is written as NULL.
  if (NullParameters || !ParametersRead) return DerEncodeNull();
  // Stored bytes take precedence over CurveOid, so a decoded OID is written back from its own
  // encoding.
  if (!ExplicitParameters.empty()) return EncodeRawParameters(ExplicitParameters);
  return OidIndexToDer(CurveOid);
}

bool TCerticomEllipticCurve::SetKey(const uint8_t* Key, int32_t Len) {
  // Cleared first so that a refused key leaves none; Version changes only on success.
  PrivateKey.clear();
  int32_t pos = 0;
  TDerSequenceContext seq;
  int32_t version = 0;
  foundation::TSecureBytes key;
  // Accepts exactly SEQUENCE { INTEGER version, OCTET STRING key } with universal tag 4, and
  // refuses any third element.
  if (Key == nullptr || !DerOpenSequence(Key, Len, pos, seq) || !DerNextElement(Key, Len, pos, seq) ||
      !DerReadInteger(Key, Len, pos, version) || !DerNextElement(Key, Len, pos, seq) ||
      !DerReadContent(Key, Len, pos, 4, kDerClassUniversal, key) || !DerMoreElements(Key, Len, pos, seq) || seq.More)
    return Refuse();
  Version = version;
  PrivateKey = std::move(key);
  return true;
}

TDerBlob TCerticomEllipticCurve::GetKey() const {
  // With no key there is no encoding; otherwise this is the inverse of SetKey.
  if (PrivateKey.empty()) return {};
  return DerEncodeSequence(DerEncodeInteger(Version),
                           DerEncodeOctetString(PrivateKey.data(), static_cast<int32_t>(PrivateKey.size())));
}

void TCerticomEllipticCurve::ClearKey() {
  PrivateKey.clear();
  PublicKey.clear();
  Version = 0;
}

bool TCerticomEllipticCurve::SetKeyParameter(int32_t Value) {
  KeyParameter = Value;
  return true;
}

bool TCerticomEllipticCurve::SetPublicKey(const uint8_t* Data, int32_t Len) {
  PublicKey.clear();
  // A null or empty key leaves PublicKey empty and still succeeds.
  if (Data != nullptr && Len > 0) PublicKey = foundation::TSecureBytes(Data, static_cast<size_t>(Len));
  return true;
}

AnsiString TCerticomEllipticCurve::GetKeyFingerprint(const uint8_t* KeyData, int32_t KeyLen) const {
  if (KeyData == nullptr || KeyLen < 0) return {};
  // Unlike the RSA and DSA fingerprints, this one hashes the whole key data.
  return foundation::Md5Hex(KeyData, static_cast<size_t>(KeyLen));
}

bool TCerticomEllipticCurve::SupportsDigestOid(uint16_t Index) const { return IsShaDigest(Index); }

const TClass* TCerticomEllipticCurve::DefaultDigestClass() const {
  const int32_t bits = KeyBits();
  // Picks the digest by key size: a 256-bit key gives SHA-256 and a 521-bit key gives SHA-512.
  // Below 20 or above 999 bits, the result is null with a notice.
  if (bits >= 20 && bits <= 224) return &TaSHA224::Class;
  if (bits >= 225 && bits <= 256) return &TaSHA256::Class;
  if (bits >= 257 && bits <= 384) return &TaSHA384::Class;
  if (bits >= 385 && bits <= 999) return &TaSHA512::Class;
  ParseFailed();
  return nullptr;
}

}  // namespace pki
