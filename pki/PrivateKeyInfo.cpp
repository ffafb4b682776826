/*
 * Reads and writes a PKCS#8 PrivateKeyInfo through TPrivateKeyInfo's fields and checks that a
 * buffer holds exactly one. Decode and Encode mirror each other, and both refuse keys shorter than
 * kMinPrivateKeyLen bytes.
 */
#include "pki/PrivateKeyInfo.h"

#include "pki/ContentTypes.h"
#include "pki/DerReader.h"
#include "pki/DerWriter.h"
#include "pki/GenericEncoders.h"

namespace pki {

bool TPrivateKeyInfo::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq) ||
      !DerReadInteger(Data, Len, Pos, Version) || !DerNextElement(Data, Len, Pos, seq))
    return false;
  Algorithm = ReadAlgorithmIdentifier(Data, Len, Pos);
  foundation::TSecureBytes key;
  // Algorithm keeps what was read even when reading the key then fails.
  if (Algorithm == nullptr || !DerNextElement(Data, Len, Pos, seq) || !DerAppendOctetString(Data, Len, Pos, key))
    return false;
  if (key.size() < static_cast<size_t>(kMinPrivateKeyLen)) {
    ParseFailed();
    return false;
  }
  PrivateKey = std::move(key);
  // DerMoreElements sets seq.More. Without a further element, decoding ends here and Attributes is
  // not touched.
  if (!DerMoreElements(Data, Len, Pos, seq)) return false;
  if (!seq.More) return true;
  TDerIdentifier id;
  if (!DerPeekIdentifier(Data, Len, Pos, id)) return false;
  // Only a constructed context-specific [0] is taken as the attributes field.
  if (!id.Is(kDerClassContext, true, 0)) {
    ParseFailed();  // an element this reader does not know, left for the caller
    return true;
  }
  TAttributeList attributes;
  if (!ReadAttributes(Data, Len, Pos, attributes)) return false;
  Attributes = std::move(attributes);
  // Nothing may follow the attributes inside the SEQUENCE.
  return DerContextExhausted(Data, Len, Pos, seq);
}

TDerBlob TPrivateKeyInfo::Encode() const {
  if (Algorithm == nullptr) return {};
  // An empty PrivateKey falls back to the key the algorithm object holds, so such an algorithm can
  // be written without copying its key here.
  TDerBlob key = PrivateKey.empty() ? Algorithm->GetKey()
                                    : DerBlobFromBytes(PrivateKey.data(), static_cast<int32_t>(PrivateKey.size()));
  if (key.Len() < kMinPrivateKeyLen) return {};
  TDerBlob attributes;
  if (!Attributes.empty()) attributes = DerEncodeImplicit(0, EncodeAttributeSet(ObjectRefs(Attributes)));
  return DerEncodeSequence(DerEncodeInteger(Version), EncodeAlgorithmIdentifier(*Algorithm),
                           DerEncodeOctetString(key.Data(), key.Len()), std::move(attributes));
}

std::unique_ptr<TPrivateKeyInfo> DecodeWholePrivateKeyInfo(const uint8_t* Data, size_t Size) {
  // The decoders take int32 lengths, so larger buffers are refused instead of cut.
  if (Data == nullptr || Size == 0 || Size > INT32_MAX) return nullptr;
  const auto length = static_cast<int32_t>(Size);
  if (!DerIsWholeTree(Data, length)) return nullptr;
  auto keyInfo = std::make_unique<TPrivateKeyInfo>();
  if (!DecodeWholeBlob(*keyInfo, Data, length) || keyInfo->Algorithm == nullptr) return nullptr;
  return keyInfo;
}

}  // namespace pki
