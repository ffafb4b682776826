// The text fields of PKCS#11 records (labels, descriptions, manufacturer, model,
// serial number, time): fixed-size, blank-padded, not terminated. Labels,
// descriptions and names are UTF-8; the serial number and the time are plain
// characters and are taken as 8-bit text.
#pragma once

#include "foundation/Types.h"

#include <p11-kit/pkcs11.h>

#include <cstddef>

namespace tokens {

// The field's bytes without the blanks and control characters at both ends. Never
// reads more than size bytes.
AnsiString Pkcs11FieldBytes(const unsigned char* field, size_t size);

// The UTF-8 field decoded and trimmed at both ends. A character cut by the end of the
// field is dropped (never half shown); malformed sequences show as U+FFFD.
WideString Pkcs11FieldText(const unsigned char* field, size_t size);

template <size_t N>
AnsiString Pkcs11FieldBytes(const CK_UTF8CHAR (&field)[N]) {
  return Pkcs11FieldBytes(field, N);
}
template <size_t N>
WideString Pkcs11FieldText(const CK_UTF8CHAR (&field)[N]) {
  return Pkcs11FieldText(field, N);
}

// A token's serial number: its 16-byte field, trimmed, as an 8-bit string.
inline AnsiString TokenSerial(const CK_TOKEN_INFO& info) { return Pkcs11FieldBytes(info.serialNumber); }
// A token's label: its 32-byte UTF-8 field, decoded and trimmed.
inline WideString TokenLabel(const CK_TOKEN_INFO& info) { return Pkcs11FieldText(info.label); }

}  // namespace tokens
