// Fuzz target of the name and attribute readers: the input is read as a Name
// (ReadRDNSequence), as GeneralNames (ReadGeneralNamesObject, and inside a
// context-tagged element as a caller would open it) and as an Attribute
// (ReadAttribute). What reads must write again without crashing, and its encoding
// must read back and write the same bytes again; the texts of what was read are
// taken as well.
#include "pki/CmsReaders.h"
#include "pki/GeneralName.h"
#include "pki/GenericEncoders.h"
#include "pki/X509Name.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

using namespace pki;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Reads Blob whole with Read, then checks that it writes the same bytes.
template <class T, class ReadFn, class EncodeFn>
void CheckReadsBack(const TDerBlob& Blob, ReadFn Read, EncodeFn Encode) {
  int32_t pos = 0;
  const std::unique_ptr<T> again = Read(Blob.Data(), Blob.Len(), pos);
  Check(again != nullptr && pos == Blob.Len());
  Check(SameDerBlob(Encode(*again), Blob));
}

void TakeTexts(const TX509RDNSequence& Name) {
  for (const auto& rdn : Name.RDNs)
    for (const auto& attribute : rdn->Attributes) {
      attribute->GetText();
      if (const auto* text = dynamic_cast<const TX509NameAttributeString*>(attribute.get()))
        Check(text->AttributeKind() <= kNameAttributeKindUnknown);
    }
}

void TakeTexts(const TX509GeneralNames& Names) {
  for (const auto& name : Names.Names) {
    Check(name->ChoiceTag() <= 8);
    name->GetText();
  }
}

std::unique_ptr<TsmIdentifiedAttribute> ReadOneAttribute(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  std::unique_ptr<TsmIdentifiedAttribute> attribute;
  ReadAttribute(Data, Len, Pos, attribute);
  return attribute;
}

std::unique_ptr<TX509GeneralNames> ReadNames(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  return ReadGeneralNamesObject(Data, Len, Pos, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  const auto len = static_cast<int32_t>(size);

  int32_t pos = 0;
  if (const auto name = ReadRDNSequence(data, len, pos)) {
    Check(pos > 0 && pos <= len);
    TakeTexts(*name);
    CheckReadsBack<TX509RDNSequence>(name->Encode(), ReadRDNSequence,
                                     [](const TX509RDNSequence& n) { return n.Encode(); });
  }

  pos = 0;
  if (const auto names = ReadNames(data, len, pos)) {
    Check(pos > 0 && pos <= len && !names->Names.empty());
    TakeTexts(*names);
    CheckReadsBack<TX509GeneralNames>(names->Encode(), ReadNames,
                                      [](const TX509GeneralNames& n) { return n.Encode(); });
  }

  // GeneralNames inside a context element, IMPLICIT or EXPLICIT.
  pos = 0;
  TDerSequenceContext ctx;
  std::unique_ptr<TX509GeneralNames> inContext;
  if (DerOpenContextAny(data, len, pos, ctx) && ReadGeneralNames(data, len, pos, &ctx, inContext) && inContext) {
    Check(pos <= len);
    TakeTexts(*inContext);
    CheckReadsBack<TX509GeneralNames>(inContext->Encode(), ReadNames,
                                      [](const TX509GeneralNames& n) { return n.Encode(); });
  }

  pos = 0;
  if (const auto attribute = ReadOneAttribute(data, len, pos)) {
    Check(pos > 0 && pos <= len);
    if (const auto* nameAttribute = dynamic_cast<const TX509NameAttributeAbstract*>(attribute.get()))
      nameAttribute->GetText();
    CheckReadsBack<TsmIdentifiedAttribute>(EncodeAttribute(*attribute), ReadOneAttribute,
                                           [](const TsmIdentifiedAttribute& a) { return EncodeAttribute(a); });
  }
  return 0;
}
