/*
 * The base algorithm's defaults: each operation refuses unless a class overrides it, and a mode
 * counts only when it is in the class's 16-bit mode set. Clone copies an algorithm by encoding its
 * parameters and decoding them into a fresh object of the same registered class.
 * ReadAlgorithmIdentifier creates the algorithm object from the OID and has it decode its own
 * parameters.
 */
#include "pki/Algorithm.h"

#include "pki/DerReader.h"
#include "pki/GenericEncoders.h"

namespace pki {

AnsiString TsmAlgorithm::GetName() const { return "UNDEF"; }

bool TsmAlgorithm::BeginProcess(foundation::TSecureBytes& OutData) const {
  OutData.clear();
  // Example: Mode 6 gives ModeBit 0x40, which passes only when bit 6 is in the class's set. A
  // fresh object has Mode 0 (bit 0x01), and the base set is 0, so it fails. Modes above 15 give a
  // bit of 0 and always fail.
  return (SupportedModes() & ModeBit(Mode)) != 0;
}

bool TsmAlgorithm::Process(const uint8_t*, int32_t, foundation::TSecureBytes& OutData) {
  // The mode check's result is dropped; the call is here only so that OutData ends up empty.
  BeginProcess(OutData);
  return false;
}

bool TsmAlgorithm::Verify(const uint8_t*, int32_t, const uint8_t*, int32_t) { return false; }

bool TsmAlgorithm::VerifyDigest(const uint8_t*, int32_t, const uint8_t*, int32_t) { return false; }

bool TsmAlgorithm::SetKey(const uint8_t*, int32_t) { return false; }

TDerBlob TsmAlgorithm::GetKey() const { return {}; }

void TsmAlgorithm::ClearKey() {}

bool TsmAlgorithm::SelectMode(uint8_t NewMode) {
  // Example: NewMode 20 gives ModeBit 0, so it is refused and Mode keeps its value.
  if ((SupportedModes() & ModeBit(NewMode)) == 0) return false;
  Mode = NewMode;
  return true;
}

bool TsmAlgorithm::SetKeyParameter(int32_t) { return false; }

bool TsmAlgorithm::SameAs(const TsmAlgorithm& Other) const {
  // Both identifiers are written in full (OID and parameters), so two objects of one class with
  // different parameters compare unequal.
  const TDerBlob other = EncodeAlgorithmIdentifier(Other);
  const TDerBlob mine = EncodeAlgorithmIdentifier(*this);
  return SameDerBlob(mine, other);
}

AnsiString TsmAlgorithm::GetClassText() const {
  const std::string_view name = ClassType().Name;
  // Example: "TaRC2cbc" gives "RC2cbc". A name of two characters or fewer gives an empty text.
  return AnsiString(name.size() > 2 ? name.substr(2) : std::string_view());
}

std::unique_ptr<TsmIdentifiedObject> TsmAlgorithm::Clone() const {
  std::unique_ptr<TsmAlgorithm> copy = DynamicUniqueCast<TsmAlgorithm>(CreateRegisteredInstance());
  // A registered instance that is not an algorithm is freed by the cast, and Clone answers null.
  if (copy == nullptr) return nullptr;
  copy->ParamForm = ParamForm;
  if (ParamsAbsent) {
    copy->ParamsAbsent = true;
    return copy;
  }
  // Parameters travel by their encoding: the copy decodes what this object writes. An empty
  // encoding is copied as absent parameters rather than decoded.
  TDerBlob params = Encode();
  if (params.Empty()) {
    copy->ParamsAbsent = true;
    return copy;
  }
  if (!DecodeWholeBlobAndFree(*copy, std::move(params))) return nullptr;
  return copy;
}

bool ReadAlgorithmIdentifierInto(const uint8_t* Data, int32_t Len, int32_t& Pos,
                                 std::unique_ptr<TsmAlgorithm>& Algorithm) {
  // The old object is freed first, so a failure before creation leaves Algorithm null.
  Algorithm.reset();
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq)) return false;
  uint16_t index;
  // index receives the OID's table index; it is not used here.
  Algorithm = CreateFromOid<TsmAlgorithm>(Data, Len, Pos, index);
  if (Algorithm == nullptr) return false;
  if (!DerMoreElements(Data, Len, Pos, seq)) return false;
  // The SEQUENCE ended right after the OID, so the identifier has no parameters.
  if (!seq.More) {
    Algorithm->ParamsAbsent = true;
    return true;
  }
  // Parameters are decoded by the object itself, inside the SEQUENCE's bounds.
  if (!DecodeInContext(*Algorithm, Data, Len, Pos, seq)) {
    ParseFailed();
    return false;
  }
  // Anything after the parameters makes the read fail.
  return DerContextExhausted(Data, Len, Pos, seq);
}

std::unique_ptr<TsmAlgorithm> ReadAlgorithmIdentifier(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  std::unique_ptr<TsmAlgorithm> algorithm;
  if (!ReadAlgorithmIdentifierInto(Data, Len, Pos, algorithm)) return nullptr;
  return algorithm;
}

}  // namespace pki
