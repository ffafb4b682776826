// X.509 general names: the CHOICE of nine context-tagged forms (otherName [0],
// rfc822Name [1], dNSName [2], x400Address [3], directoryName [4], ediPartyName [5],
// uniformResourceIdentifier [6], iPAddress [7], registeredID [8]) and GeneralNames, a
// SEQUENCE OF GeneralName. Each form is a class of its own; the OID table source names
// the class of every context tag (GeneralNameClassOfTag), from which ReadGeneralName
// creates the object. A form's Decode reads the element with its context tag; its
// Encode writes the form's own universal encoding, which EncodeGeneralName re-tags.
//
// x400Address and ediPartyName cannot be read: a GeneralNames holding one fails as a
// whole. Every other form reads and writes back the bytes it read.
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"
#include "pki/DerBlob.h"
#include "pki/DerReader.h"
#include "pki/IdentifiedObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pki {

class TX509RDNSequence;

class TX509GeneralName : public TsmPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // The form's context tag number, 0 to 8.
  virtual uint32_t ChoiceTag() const = 0;
  // The name as display text (empty for the forms that have none).
  virtual WideString GetText() const = 0;
};
inline constexpr TClass TX509GeneralName::Class = DescribeClass<TX509GeneralName, TsmPrimitive>("TX509GeneralName");

// ---- otherName contents -------------------------------------------------------------

// The value of an otherName, chosen by its type-id.
class TOtherNameContentsAbstract : public TsmIdentifiedObject {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  virtual WideString GetText() const = 0;
};
inline constexpr TClass TOtherNameContentsAbstract::Class =
    DescribeClass<TOtherNameContentsAbstract, TsmIdentifiedObject>("TOtherNameContentsAbstract");

// The otherName value of type-id 1.3.6.1.4.1.19398.1.1.4.2: one inner element, built
// by the caller, written inside [ExplicitTag] EXPLICIT. It cannot be read.
class T_1_3_6_1_4_1_19398_1_1_4_2 final : public TOtherNameContentsAbstract {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;  // False
  // [ExplicitTag] EXPLICIT { identifier ClassBits | TagNumber (| 0x20 when
  // Constructed), Content }.
  TDerBlob Encode() const override;
  WideString GetText() const override { return Text; }

  int32_t ExplicitTag = 0;
  foundation::TSecureBytes Content;
  int32_t ClassBits = 0;  // the identifier's top two bits as they stand
  int32_t TagNumber = 0;
  bool Constructed = false;
  WideString Text;
};
inline constexpr TClass T_1_3_6_1_4_1_19398_1_1_4_2::Class =
    DescribeClass<T_1_3_6_1_4_1_19398_1_1_4_2, TOtherNameContentsAbstract>("T_1_3_6_1_4_1_19398_1_1_4_2",
                                                                          {.OidIndex = 295});

// The otherName value as read, of any type-id: the whole [0] EXPLICIT element, kept and
// written back byte for byte.
class TOtherNameContentsUnknown final : public TOtherNameContentsAbstract {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // A constructed context-specific [0] of definite length inside the data.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override { return DerBlobFromBytes(Element.data(), static_cast<int32_t>(Element.size())); }
  WideString GetText() const override { return {}; }

  foundation::TSecureBytes Element;
};
inline constexpr TClass TOtherNameContentsUnknown::Class =
    DescribeClass<TOtherNameContentsUnknown, TOtherNameContentsAbstract>("TOtherNameContentsUnknown",
                                                                        {.OidIndex = OidUnknown});

// ---- The nine forms -------------------------------------------------------------------

// otherName [0]: SEQUENCE { type-id OBJECT IDENTIFIER, value [0] EXPLICIT ANY }. The
// value is read as a TOtherNameContentsUnknown whatever the type-id.
class TgnOtherName final : public TX509GeneralName {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // SEQUENCE { type-id, the value's encoding }; nothing (ParseFailed) when the type-id
  // cannot be written.
  TDerBlob Encode() const override;
  uint32_t ChoiceTag() const override { return 0; }
  WideString GetText() const override;  // the value's text

  TOidArcs TypeId{};
  std::unique_ptr<TOtherNameContentsAbstract> Value;
};
inline constexpr TClass TgnOtherName::Class = DescribeClass<TgnOtherName, TX509GeneralName>("TgnOtherName");

// The IA5String forms: the raw content octets, written as IA5String.
class TgnIA5String : public TX509GeneralName {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  WideString GetText() const override;  // Text in the system code page

  AnsiString Text;
};
inline constexpr TClass TgnIA5String::Class = DescribeClass<TgnIA5String, TX509GeneralName>("TgnIA5String");

class TgnRfc822Name final : public TgnIA5String {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  uint32_t ChoiceTag() const override { return 1; }
};
inline constexpr TClass TgnRfc822Name::Class = DescribeClass<TgnRfc822Name, TgnIA5String>("TgnRfc822Name");

class TgnDNSName final : public TgnIA5String {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  uint32_t ChoiceTag() const override { return 2; }
};
inline constexpr TClass TgnDNSName::Class = DescribeClass<TgnDNSName, TgnIA5String>("TgnDNSName");

class TgnUniformResourceIdentifier final : public TgnIA5String {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  uint32_t ChoiceTag() const override { return 6; }
};
inline constexpr TClass TgnUniformResourceIdentifier::Class =
    DescribeClass<TgnUniformResourceIdentifier, TgnIA5String>("TgnUniformResourceIdentifier");

// The forms that cannot be read: Decode answers False and Encode writes nothing, both
// after ParseFailed.
class TgnUnreadable : public TX509GeneralName {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  WideString GetText() const override { return {}; }
};
inline constexpr TClass TgnUnreadable::Class = DescribeClass<TgnUnreadable, TX509GeneralName>("TgnUnreadable");

class TgnX400Address final : public TgnUnreadable {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  uint32_t ChoiceTag() const override { return 3; }
};
inline constexpr TClass TgnX400Address::Class = DescribeClass<TgnX400Address, TgnUnreadable>("TgnX400Address");

class TgnEdiPartyName final : public TgnUnreadable {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  uint32_t ChoiceTag() const override { return 5; }
};
inline constexpr TClass TgnEdiPartyName::Class = DescribeClass<TgnEdiPartyName, TgnUnreadable>("TgnEdiPartyName");

// directoryName [4]: [4] EXPLICIT Name.
class TgnDirectoryName final : public TX509GeneralName {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TgnDirectoryName();
  ~TgnDirectoryName() override;  // out of line: TX509RDNSequence is complete there

  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // SEQUENCE { Name }, which the [4] re-tagging turns into [4] EXPLICIT Name.
  TDerBlob Encode() const override;
  uint32_t ChoiceTag() const override { return 4; }
  WideString GetText() const override { return {}; }

  std::unique_ptr<TX509RDNSequence> Name;
};
inline constexpr TClass TgnDirectoryName::Class =
    DescribeClass<TgnDirectoryName, TX509GeneralName>("TgnDirectoryName");

// iPAddress [7]: the address octets (4 for IPv4, 16 for IPv6), written as OCTET STRING.
class TgnIPAddress final : public TX509GeneralName {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  uint32_t ChoiceTag() const override { return 7; }
  // Four octets as dotted decimals (192.168.0.1); any other length gives no text.
  WideString GetText() const override;

  foundation::TSecureBytes Address;
};
inline constexpr TClass TgnIPAddress::Class = DescribeClass<TgnIPAddress, TX509GeneralName>("TgnIPAddress");

// registeredID [8]: an OBJECT IDENTIFIER, kept as its arcs.
class TgnRegisteredID final : public TX509GeneralName {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // The OBJECT IDENTIFIER; nothing (ParseFailed) when the arcs cannot be written.
  TDerBlob Encode() const override;
  uint32_t ChoiceTag() const override { return 8; }
  WideString GetText() const override { return {}; }

  TOidArcs Oid{};
};
inline constexpr TClass TgnRegisteredID::Class = DescribeClass<TgnRegisteredID, TX509GeneralName>("TgnRegisteredID");

// ---- GeneralNames ---------------------------------------------------------------------

using TGeneralNameList = std::vector<std::unique_ptr<TX509GeneralName>>;

class TX509GeneralNames : public TASN1Primitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // A SEQUENCE OF GeneralName; the names are appended to Names.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // SEQUENCE OF the names, each by EncodeGeneralName, in list order; 30 00 without
  // names.
  TDerBlob Encode() const override;

  TGeneralNameList Names;
};
inline constexpr TClass TX509GeneralNames::Class = DescribeClass<TX509GeneralNames, TASN1Primitive>("TX509GeneralNames");

// One GeneralName at Pos, of the class its context tag names; null when the element is
// not context-specific, its tag is above 8, or it does not decode.
std::unique_ptr<TX509GeneralName> ReadGeneralName(const uint8_t* Data, int32_t Len, int32_t& Pos);

// GeneralNames, appended to Names (created on the first name). Without Ctx a SEQUENCE
// is opened at Pos. With the context of an element the caller has opened, the names
// are read either directly inside it (IMPLICIT tagging) or, when it holds a SEQUENCE,
// inside that SEQUENCE, which must then be its only element (EXPLICIT tagging). An
// empty list succeeds without a name. On failure Names is left as it was.
bool ReadGeneralNames(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext* Ctx,
                      std::unique_ptr<TX509GeneralNames>& Names);

// The same into a new object; null on failure and for an empty list.
std::unique_ptr<TX509GeneralNames> ReadGeneralNamesObject(const uint8_t* Data, int32_t Len, int32_t& Pos,
                                                          TDerSequenceContext* Ctx);

// The name's encoding re-tagged as [ChoiceTag] IMPLICIT (a constructed form keeps its
// constructed bit, so directoryName becomes [4] EXPLICIT Name); a form that writes
// nothing gives 80+tag 00.
TDerBlob EncodeGeneralName(const TX509GeneralName& Name);

}  // namespace pki
