#include "tokens/Pkcs11Text.h"

#include "foundation/Utils.h"

namespace tokens {
namespace {

// Length of the UTF-8 sequence a lead byte starts (1 for a stray continuation or an
// invalid byte, which the decoder replaces on its own).
size_t SequenceLength(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

AnsiString Pkcs11FieldBytes(const unsigned char* field, size_t size) {
  return foundation::Trim(AnsiString(reinterpret_cast<const char*>(field), size));
}

WideString Pkcs11FieldText(const unsigned char* field, size_t size) {
  // A last character whose sequence runs past the field was cut by the module.
  size_t length = size;
  for (size_t back = 1; back <= 4 && back <= size; ++back) {
    const unsigned char b = field[size - back];
    if ((b & 0xC0) == 0x80) continue;  // continuation: look further back
    if (b >= 0xC0 && SequenceLength(b) > back) length = size - back;
    break;
  }
  const AnsiString bytes(reinterpret_cast<const char*>(field), length);
  return foundation::Trim(foundation::CodePageToWide(bytes, foundation::kCodePageUtf8));
}

}  // namespace tokens
