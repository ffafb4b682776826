// Helpers of the name tests: objects described as short texts, so that tables of
// cases can state what a decoder built, and the re-encoding check of a decoded object.
#pragma once

#include "pki/DerWriter.h"
#include "pki/GeneralName.h"
#include "pki/NameAttributes.h"
#include "pki/X509Name.h"
#include "tests/pki/DerTestSupport.h"

#include <string>

namespace nametest {

using namespace pki;
using dertest::Hex;

inline std::string Utf8(const WideString& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

inline std::string StringValue(int32_t tag, const AnsiString& text) {
  return std::to_string(tag) + ":" + Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

inline std::string Describe(const TX509GeneralName& name);

// "Class tag:hex" for strings, the lines of an address, the text of a role, the OID
// and value of an unknown type.
inline std::string Describe(const TX509NameAttributeAbstract& attribute) {
  std::string out(attribute.ClassType().Name);
  if (const auto* unknown = dynamic_cast<const Tna_Unknown*>(&attribute))
    return out + "(" + OidArcsToText(unknown->Oid) + ") " + std::to_string(unknown->Tag) + ":" + Hex(unknown->Value);
  if (const auto* text = dynamic_cast<const TX509NameAttributeString*>(&attribute))
    return out + " " + StringValue(text->Tag, text->Text);
  if (const auto* fax = dynamic_cast<const Tna_facsimileTelephoneNumber*>(&attribute))
    return out + " " + StringValue(fax->Tag, fax->Text);
  if (const auto* address = dynamic_cast<const Tna_X520AbstractAddress*>(&attribute)) {
    for (const TAddressLine& line : address->Lines) out += " " + StringValue(line.Tag, line.Text);
    return out;
  }
  if (const auto* role = dynamic_cast<const Tna_role*>(&attribute)) {
    out += " {";
    if (role->RoleAuthority)
      for (const auto& name : role->RoleAuthority->Names) out += "authority " + Describe(*name) + "; ";
    if (role->RoleName) out += "name " + Describe(*role->RoleName);
    return out + "}";
  }
  return out;
}

// RDNs separated by " / ", the attributes of one RDN by " + ".
inline std::string Describe(const TX509RDNSequence& name) {
  std::string out;
  for (const auto& rdn : name.RDNs) {
    if (!out.empty()) out += " / ";
    std::string set;
    for (const auto& attribute : rdn->Attributes) set += (set.empty() ? "" : " + ") + Describe(*attribute);
    out += set.empty() ? "{}" : set;
  }
  return out.empty() ? "<empty>" : out;
}

// "[tag] value" of a general name.
inline std::string Describe(const TX509GeneralName& name) {
  std::string out = "[" + std::to_string(name.ChoiceTag()) + "] ";
  if (const auto* ia5 = dynamic_cast<const TgnIA5String*>(&name)) return out + ia5->Text;
  if (const auto* ip = dynamic_cast<const TgnIPAddress*>(&name)) return out + Hex(ip->Address);
  if (const auto* rid = dynamic_cast<const TgnRegisteredID*>(&name)) return out + OidArcsToText(rid->Oid);
  if (const auto* dir = dynamic_cast<const TgnDirectoryName*>(&name))
    return out + "(" + (dir->Name ? Describe(*dir->Name) : "no name") + ")";
  if (const auto* other = dynamic_cast<const TgnOtherName*>(&name))
    return out + OidArcsToText(other->TypeId) + " " + (other->Value ? Hex(other->Value->Encode()) : "-");
  return out;
}

inline std::string Describe(const TX509GeneralNames& names) {
  std::string out;
  for (const auto& name : names.Names) out += (out.empty() ? "" : ", ") + Describe(*name);
  return out;
}

}  // namespace nametest
