#include "pki/X509Name.h"

#include "pki/DerReader.h"
#include "pki/DerWriter.h"
#include "pki/GenericEncoders.h"
#include "pki/OidTable.h"

namespace pki {
namespace {

// The Names being decoded on this thread, one inside the other.
thread_local int gNameNesting = 0;

class TNameNesting {
 public:
  TNameNesting() { ++gNameNesting; }
  ~TNameNesting() { --gNameNesting; }
  TNameNesting(const TNameNesting&) = delete;
  TNameNesting& operator=(const TNameNesting&) = delete;
  bool TooDeep() const { return gNameNesting > kMaxNameNesting; }
};

// The attribute object for the OID of an AttributeTypeAndValue: a Tna_Unknown holding
// an unlisted OID, else an object of the registered class when that is a name
// attribute; null (ParseFailed) otherwise.
std::unique_ptr<TX509NameAttributeAbstract> CreateNameAttribute(const TOidArcs& Arcs) {
  const uint16_t index = OidIndexOfArcs(Arcs);
  if (index == OidUnknown) return std::make_unique<Tna_Unknown>(Arcs);
  std::unique_ptr<TX509NameAttributeAbstract> attribute =
      CreateObjectAs<TX509NameAttributeAbstract>(ClassOfOidIndex(index));
  if (attribute == nullptr) ParseFailed();
  return attribute;
}

}  // namespace

bool TX509RDName::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerSequenceContext set;
  if (!DerOpenSet(Data, Len, Pos, set)) return false;
  while (DerMoreElements(Data, Len, Pos, set)) {
    if (!set.More) return true;
    TDerSequenceContext atv;
    TOidArcs arcs{};
    if (!DerOpenSequence(Data, Len, Pos, atv) || !DerNextElement(Data, Len, Pos, atv)) return false;
    // An unlisted OID is written back from its arcs, so it must be one that can be.
    if (!DerReadWritableOidArcs(Data, Len, Pos, arcs)) return false;
    std::unique_ptr<TX509NameAttributeAbstract> attribute = CreateNameAttribute(arcs);
    if (attribute == nullptr || !DerNextElement(Data, Len, Pos, atv) || !attribute->Decode(Data, Len, Pos) ||
        !DerContextExhausted(Data, Len, Pos, atv))
      return false;
    Attributes.push_back(std::move(attribute));
  }
  return false;
}

TDerBlob TX509RDName::Encode() const { return EncodeSetOfOidAndValue(ObjectRefs(Attributes)); }

bool TX509RDNSequence::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  const TNameNesting nesting;
  if (nesting.TooDeep()) {
    ParseFailed();
    return false;
  }
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq)) return false;
  while (DerMoreElements(Data, Len, Pos, seq)) {
    if (!seq.More) return true;
    std::unique_ptr<TX509RDName> rdn = ReadRDName(Data, Len, Pos);
    if (rdn == nullptr) return false;
    RDNs.push_back(std::move(rdn));
  }
  return false;
}

TDerBlob TX509RDNSequence::Encode() const {
  TDerBlobList rdns;
  rdns.reserve(RDNs.size());
  for (const auto& rdn : RDNs) rdns.push_back(rdn->Encode());
  return DerEncodeSequenceOfBlobs(rdns);
}

namespace {

template <class T>
std::unique_ptr<T> ReadObject(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  auto object = std::make_unique<T>();
  if (!object->Decode(Data, Len, Pos)) return nullptr;
  return object;
}

}  // namespace

std::unique_ptr<TX509RDNSequence> ReadRDNSequence(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  return ReadObject<TX509RDNSequence>(Data, Len, Pos);
}

std::unique_ptr<TX509RDName> ReadRDName(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  return ReadObject<TX509RDName>(Data, Len, Pos);
}

}  // namespace pki
