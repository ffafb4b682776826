// The extensions of simple values: octets, bits, numbers, times, strings, and the
// identifier-only ones. The extensions of names and lists are in
// CertExtensionsNames.cpp.
#include "pki/CertExtensions.h"

#include "pki/DerReader.h"
#include "pki/DerWriter.h"

namespace pki {
namespace {

// Reports through ParseFailed and gives false.
bool Refuse() {
  ParseFailed();
  return false;
}

// One time of a private key usage period at Pos, under context tag Tag: primitive
// (IMPLICIT GeneralizedTime) or constructed around a UTCTime or GeneralizedTime.
bool ReadUsagePeriodTime(const uint8_t* Data, int32_t Len, int32_t& Pos, TUsagePeriodTime& Time) {
  TDerIdentifier id;
  if (!DerPeekIdentifier(Data, Len, Pos, id)) return false;
  // Primitive [n]: the content octets are the GeneralizedTime text itself, so Tag becomes 24 and
  // Explicit false.
  if (!id.Constructed) {
    foundation::TSecureBytes text;
    // The content is read under whichever context tag number was peeked, so the caller decides
    // whether it is [0] or [1].
    if (!DerReadContent(Data, Len, Pos, id.Tag, kDerClassContext, text)) return false;
    Time.Text.assign(reinterpret_cast<const char*>(text.data()), text.size());
    Time.Tag = 24;
    Time.Explicit = false;
    return DerTimeTextToFileTime(Time.Text, Time.FileTime, true) ? true : Refuse();
  }
  TDerSequenceContext ctx;
  uint32_t tag = 0;
  uint32_t timeTag = 0;
  // Constructed [n] must hold exactly one UTCTime or GeneralizedTime. The time's own tag picks the
  // conversion (the GeneralizedTime form only for 24), and any element after it inside [n]
  // refuses.
  if (!DerOpenContextTag(Data, Len, Pos, tag, ctx) || !DerNextElement(Data, Len, Pos, ctx) ||
      !DerReadTime(Data, Len, Pos, Time.FileTime, Time.Text, timeTag) ||
      !DerTimeTextToFileTime(Time.Text, Time.FileTime, timeTag == 24) || !DerContextExhausted(Data, Len, Pos, ctx))
    return Refuse();
  Time.Tag = static_cast<int32_t>(timeTag);
  Time.Explicit = true;
  return true;
}

TDerBlob EncodeUsagePeriodTime(uint8_t TagNumber, const TUsagePeriodTime& Time) {
  // Empty Text means the time is absent, so the SEQUENCE gets no element for it.
  if (Time.Text.empty()) return {};
  // EXPLICIT rebuilds [n] around the time under its own tag. IMPLICIT writes context-primitive
  // 0x80|n, so notAfter becomes 0x81 followed by the text.
  if (Time.Explicit) return DerEncodeExplicit(TagNumber, DerEncodeTextTlv(static_cast<uint8_t>(Time.Tag), Time.Text));
  return DerEncodeTextTlv(static_cast<uint8_t>(0x80 | TagNumber), Time.Text);
}

}  // namespace

// ---- Octets -------------------------------------------------------------------------------

bool TceOctetStringExtension::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  return DerReadContent(Data, Len, Pos, 4, kDerClassUniversal, Octets);
}

TDerBlob TceOctetStringExtension::Encode() const {
  return DerEncodeOctetString(Octets.data(), static_cast<int32_t>(Octets.size()));
}

// ---- KeyUsage -------------------------------------------------------------------------------

bool TceKeyUsage::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // Mask and HasBits are reset first, so a failed read leaves no earlier usage behind.
  Mask = 0;
  HasBits = false;
  if (!DerReadBitStringOrEmpty(Data, Len, Pos, Bits)) return false;
  HasBits = true;
  // Octet i is shifted by 8*i, so the first octet is the low byte. 03 02 05 A0 gives Mask 0xA0
  // (digitalSignature and keyEncipherment). Five or more octets leave Mask at 0.
  if (Bits.Data.size() <= 4)
    for (size_t i = 0; i < Bits.Data.size(); ++i) Mask |= static_cast<uint32_t>(Bits.Data.data()[i]) << (8 * i);
  return true;
}

TDerBlob TceKeyUsage::Encode() const {
  // Bits that were read are written back octet for octet, whatever Mask holds.
  if (HasBits) return DerEncodeBitString(Bits);
  TDerBitString bits;
  int octets = 0;
  // Counts the octets up to Mask's highest non-zero byte. For example, 0x8000 (decipherOnly) needs
  // 2.
  for (uint32_t m = Mask; m != 0; m >>= 8) ++octets;
  for (int i = 0; i < octets; ++i) {
    const auto octet = static_cast<uint8_t>(Mask >> (8 * i));
    bits.Data.append(&octet, 1);
  }
  if (octets > 0) {
    const uint8_t last = bits.Data.data()[octets - 1];
    uint8_t unused = 0;
    while (((last >> unused) & 1) == 0) ++unused;
    bits.UnusedBits = unused;
  }
  return DerEncodeBitString(bits);
}

// ---- PrivateKeyUsagePeriod --------------------------------------------------------------

bool TcePrivateKeyUsagePeriod::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // Both times are cleared, so any time that is absent keeps an empty Text.
  NotBefore = {};
  NotAfter = {};
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq)) return false;
  // DerMoreElements sets seq.More. An empty SEQUENCE leaves it false, and the method answers true
  // with no times.
  if (!DerMoreElements(Data, Len, Pos, seq)) return false;
  TDerIdentifier id;
  // Only a context [0] is taken as notBefore; any other first element goes on to the notAfter
  // check.
  if (seq.More && DerPeekIdentifier(Data, Len, Pos, id) && id.Class == kDerClassContext && id.Tag == 0) {
    if (!ReadUsagePeriodTime(Data, Len, Pos, NotBefore) || !DerMoreElements(Data, Len, Pos, seq)) return false;
  }
  if (seq.More) {
    // The next element must be context [1], so SEQUENCE { [0], [0] } refuses here.
    if (!DerPeekIdentifier(Data, Len, Pos, id) || id.Class != kDerClassContext || id.Tag != 1) return Refuse();
    if (!ReadUsagePeriodTime(Data, Len, Pos, NotAfter) || !DerMoreElements(Data, Len, Pos, seq)) return false;
  }
  return seq.More ? Refuse() : true;
}

TDerBlob TcePrivateKeyUsagePeriod::Encode() const {
  return DerEncodeSequence(EncodeUsagePeriodTime(0, NotBefore), EncodeUsagePeriodTime(1, NotAfter));
}

// ---- BasicConstraints ---------------------------------------------------------------------

bool TceBasicConstraints::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  CA = CAPresent = PathLenPresent = false;
  PathLenConstraint = 0;
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerMoreElements(Data, Len, Pos, seq)) return false;
  TDerIdentifier id;
  // Each element is taken only when it is next in order. An INTEGER before a BOOLEAN is read as
  // the path length, which leaves the BOOLEAN and makes the final check refuse.
  if (seq.More && DerPeekIdentifier(Data, Len, Pos, id) && id.Is(kDerClassUniversal, false, 1)) {
    if (!DerReadBoolean(Data, Len, Pos, CA) || !DerMoreElements(Data, Len, Pos, seq)) return false;
    CAPresent = true;
  }
  if (seq.More && DerPeekIdentifier(Data, Len, Pos, id) && id.Is(kDerClassUniversal, false, 2)) {
    if (!DerReadInteger(Data, Len, Pos, PathLenConstraint) || !DerMoreElements(Data, Len, Pos, seq)) return false;
    PathLenPresent = true;
  }
  return seq.More ? Refuse() : true;
}

TDerBlob TceBasicConstraints::Encode() const {
  // A FALSE BOOLEAN is written only when the data held one, so an omitted DEFAULT stays omitted,
  // while a TRUE CA is always written.
  return DerEncodeSequence(CA || CAPresent ? DerEncodeBoolean(CA) : TDerBlob(),
                           PathLenPresent ? DerEncodeInteger(PathLenConstraint) : TDerBlob());
}

// ---- Integers and times -----------------------------------------------------------------------

bool TceIntegerExtension::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerIdentifier id;
  // Requiring a universal identifier keeps a context-tagged [2] out, since DerReadIntegerOctets
  // compares only the tag number.
  if (!DerPeekIdentifier(Data, Len, Pos, id) || id.Class != kDerClassUniversal) return Refuse();
  return DerReadIntegerOctets(Data, Len, Pos, 2, Number);
}

TDerBlob TceIntegerExtension::Encode() const { return DerEncodeIntegerOctets(Number); }

TBigNum TceIntegerExtension::Value() const {
  // A first octet with its high bit set is a negative two's complement number: FF gives null,
  // while 00 FF gives 255.
  if (Number.empty() || (Number.data()[0] & 0x80) != 0) return nullptr;
  return TBigNum(BN_bin2bn(Number.data(), static_cast<int>(Number.size()), nullptr));
}

bool TceInvalidityDate::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  uint32_t tag = 0;
  if (!DerReadTime(Data, Len, Pos, FileTime, Text, tag)) return Refuse();
  Tag = static_cast<int32_t>(tag);
  // The text is converted in the GeneralizedTime form only for tag 24.
  return DerTimeTextToFileTime(Text, FileTime, tag == 24) ? true : Refuse();
}

TDerBlob TceInvalidityDate::Encode() const {
  AnsiString text = Text;
  int32_t tag = Tag;
  // Without kept text, FileTimeToDerTime chooses both the text and the tag; if it fails, nothing
  // is written.
  if (text.empty() && !FileTimeToDerTime(FileTime, text, tag)) return {};
  return DerEncodeTextTlv(static_cast<uint8_t>(tag), text);
}

// ---- Identifier only ------------------------------------------------------------------------

bool TceIdentifierOnly::Decode(const uint8_t*, int32_t, int32_t&) { return RefuseIdentifierOnly(); }

TDerBlob TceIdentifierOnly::Encode() const {
  // No value is held to write, so the failure is reported.
  ParseFailed();
  return {};
}

// ---- Netscape, Microsoft and national extensions ------------------------------------------

bool TnetscapeCertType::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // Accepts the empty BIT STRING 03 01 00 as well.
  return DerReadBitStringOrEmpty(Data, Len, Pos, Bits);
}

TDerBlob TnetscapeCertType::Encode() const { return DerEncodeBitString(Bits); }

bool TspcFinancialCriteria::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerSequenceContext seq;
  // Both BOOLEANs are demanded by DerNextElement, and DerContextExhausted refuses a third element.
  return DerOpenSequence(Data, Len, Pos, seq) && DerNextElement(Data, Len, Pos, seq) &&
         DerReadBoolean(Data, Len, Pos, FinancialInfoAvailable) && DerNextElement(Data, Len, Pos, seq) &&
         DerReadBoolean(Data, Len, Pos, MeetsCriteria) && DerContextExhausted(Data, Len, Pos, seq);
}

TDerBlob TspcFinancialCriteria::Encode() const {
  return DerEncodeSequence(DerEncodeBoolean(FinancialInfoAvailable), DerEncodeBoolean(MeetsCriteria));
}

bool TceStringExtension::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  uint32_t tag = 0;
  // Tag is stored even when the read fails.
  const bool ok = DerReadAnyString(Data, Len, Pos, Text, tag);
  Tag = static_cast<int32_t>(tag);
  return ok;
}

TDerBlob TceStringExtension::Encode() const { return DerEncodeString(Text, static_cast<uint8_t>(Tag)); }

bool Ta_spcCertSrvCaVersion::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  return DerReadInteger(Data, Len, Pos, Version);
}

TDerBlob Ta_spcCertSrvCaVersion::Encode() const { return DerEncodeInteger(Version); }

bool TceUaDRFO::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerIdentifier id;
  if (!DerPeekIdentifier(Data, Len, Pos, id)) return false;
  // A constructed universal 17 (SET) marks the wrapped form, and that SET must then hold exactly
  // one string.
  Wrapped = id.Is(kDerClassUniversal, true, 17);
  TDerSequenceContext set;
  if (Wrapped && (!DerOpenSet(Data, Len, Pos, set) || !DerNextElement(Data, Len, Pos, set))) return false;
  uint32_t tag = 0;
  const bool ok = DerReadAnyString(Data, Len, Pos, Text, tag);
  Tag = static_cast<int32_t>(tag);
  return ok && (!Wrapped || DerContextExhausted(Data, Len, Pos, set));
}

TDerBlob TceUaDRFO::Encode() const {
  TDerBlob text = DerEncodeString(Text, static_cast<uint8_t>(Tag));
  if (!Wrapped) return text;
  // The SET is rebuilt only around a string that was read inside one.
  return DerEncodeSet(std::move(text));
}

}  // namespace pki
