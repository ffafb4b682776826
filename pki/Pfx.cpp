/*
 * Reads and writes the PKCS#12 PFX. Decode walks the version, the authSafe ContentInfo and an
 * optional MacData into the public fields, and Encode builds the same SEQUENCE back from them. The
 * MAC fields are therefore carried through a read and write unchanged.
 */
#include "pki/Pfx.h"

#include "pki/DerReader.h"
#include "pki/DerWriter.h"
#include "pki/GenericEncoders.h"

namespace pki {
namespace {

TDerBlob EncodeOctets(const foundation::TSecureBytes& Bytes) {
  return DerEncodeOctetString(Bytes.data(), static_cast<int32_t>(Bytes.size()));
}

}  // namespace

bool TsmPFX::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerSequenceContext outer;
  // Each DerNextElement must succeed before its read, so a PFX without a version or an authSafe
  // fails.
  if (!DerOpenSequence(Data, Len, Pos, outer) || !DerNextElement(Data, Len, Pos, outer) ||
      !DerReadInteger(Data, Len, Pos, Version) || !DerNextElement(Data, Len, Pos, outer))
    return false;
  AuthSafe = ReadContentInfo(Data, Len, Pos);
  if (AuthSafe == nullptr || !DerMoreElements(Data, Len, Pos, outer)) return false;
  // No element after the authSafe means no MacData, and the MAC fields are left as they were.
  if (!outer.More) return true;
  // A MacData must be the last element of the PFX.
  return DecodeMacData(Data, Len, Pos) && DerContextExhausted(Data, Len, Pos, outer);
}

bool TsmPFX::DecodeMacData(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerSequenceContext macData, digestInfo;
  if (!DerOpenSequence(Data, Len, Pos, macData) || !DerNextElement(Data, Len, Pos, macData) ||
      !DerOpenSequence(Data, Len, Pos, digestInfo) || !DerNextElement(Data, Len, Pos, digestInfo))
    return false;
  MacAlgorithm = ReadAlgorithmIdentifier(Data, Len, Pos);
  foundation::TSecureBytes digest, salt;
  if (MacAlgorithm == nullptr || !DerAppendOctetStringsToEnd(Data, Len, Pos, digestInfo, digest)) return false;
  MacDigest = std::move(digest);
  // The salt is required here; only the iteration count has a default.
  if (!DerNextElement(Data, Len, Pos, macData)) {
    ParseFailed();  // MacData without a salt
    return false;
  }
  if (!DerAppendOctetString(Data, Len, Pos, salt)) return false;
  MacSalt = std::move(salt);
  // Set to the DEFAULT before the optional INTEGER, so an absent count reads as 1.
  MacIterations = 1;
  if (!DerMoreElements(Data, Len, Pos, macData)) return false;
  if (macData.More && !DerReadInteger(Data, Len, Pos, MacIterations)) return false;
  return DerContextExhausted(Data, Len, Pos, macData);
}

TDerBlob TsmPFX::Encode() const {
  if (AuthSafe == nullptr) return {};
  TDerBlob content = AuthSafe->Encode();
  if (content.Empty()) return {};
  // The content goes inside [0] EXPLICIT after the content type OID, which is the ContentInfo
  // form.
  TDerBlob authSafe = DerEncodeSequence(AuthSafe->GetOidDer(), DerEncodeExplicit(0, std::move(content)));
  TDerBlob macData;
  if (MacAlgorithm != nullptr) {
    TDerBlob iterations;
    // Left empty for 1, the DEFAULT value, which DER omits.
    if (MacIterations != 1) iterations = DerEncodeInteger(MacIterations);
    macData = DerEncodeSequence(DerEncodeSequence(EncodeAlgorithmIdentifier(*MacAlgorithm), EncodeOctets(MacDigest)),
                                EncodeOctets(MacSalt), std::move(iterations));
  }
  return DerEncodeSequence(DerEncodeInteger(Version), std::move(authSafe), std::move(macData));
}

}  // namespace pki
