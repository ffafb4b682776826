// Fuzz target of the extension, policy and attribute classes: the input is decoded as
// the value of every class the OID table registers for an attribute, an extension or
// a policy qualifier, as policy qualifiers (ReadPolicyQualifiers) and as an Attribute
// (ReadAttribute). What reads must stay inside the data and write again; its encoding
// must read back into a new object of the class and write the same bytes again.
#include "pki/Attributes.h"
#include "pki/CertExtensions.h"
#include "pki/CertPolicies.h"
#include "pki/CmsReaders.h"
#include "pki/GenericEncoders.h"
#include "pki/OidTable.h"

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

// The classes whose values the target decodes.
bool IsTargetClass(const TClass& Cls) {
  return !Cls.IsAbstract() && (Cls.InheritsFrom(TsmIdentifiedAttribute::Class) || Cls.InheritsFrom(TpqAbstract::Class));
}

// Decodes Data as a value of Cls; when it reads, its encoding must read again and
// write the same bytes.
void CheckValue(const TClass& Cls, const uint8_t* Data, int32_t Len) {
  std::unique_ptr<TsmIdentifiedObject> value = CreateObjectAs<TsmIdentifiedObject>(Cls);
  int32_t pos = 0;
  if (value == nullptr || !value->Decode(Data, Len, pos)) return;
  Check(pos > 0 && pos <= Len);
  if (auto* extension = dynamic_cast<TX509CertificateExtension*>(value.get())) Check(extension->ExtensionKind() < 40);
  const TDerBlob first = value->Encode();
  if (first.Empty()) return;
  std::unique_ptr<TsmIdentifiedObject> again = CreateObjectAs<TsmIdentifiedObject>(Cls);
  int32_t againPos = 0;
  Check(again->Decode(first.Data(), first.Len(), againPos) && againPos == first.Len());
  Check(SameDerBlob(again->Encode(), first));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  const auto len = static_cast<int32_t>(size);

  for (uint16_t index = 0; index < OidUnknown; ++index) {
    const TClass& cls = ClassOfOidIndex(index);
    if (IsTargetClass(cls)) CheckValue(cls, data, len);
  }

  int32_t pos = 0;
  TQualifierList qualifiers;
  if (ReadPolicyQualifiers(data, len, pos, qualifiers)) {
    Check(pos > 0 && pos <= len && !qualifiers.empty());
    const TDerBlob written = EncodePolicyQualifiers(qualifiers);
    TQualifierList again;
    int32_t againPos = 0;
    Check(ReadPolicyQualifiers(written.Data(), written.Len(), againPos, again) && againPos == written.Len());
    Check(SameDerBlob(EncodePolicyQualifiers(again), written));
  }

  pos = 0;
  std::unique_ptr<TsmIdentifiedAttribute> attribute;
  if (ReadAttribute(data, len, pos, attribute)) {
    Check(pos > 0 && pos <= len);
    attribute->Encode();
  }
  return 0;
}
