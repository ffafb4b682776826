// The ASN.1 strings of the IDs' texts over arbitrary input: the first byte is a tag
// and the rest its content bytes, which must decode to a text whatever they hold;
// the same bytes read as UTF-16LE are a description, which must come back unchanged
// from its encoding.
#include "foundation/Utils.h"
#include "kelvane/DirectoryString.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// UTF-8 has no form for a lone surrogate: such a text cannot survive a UTF8String.
bool HasUnpairedSurrogate(const WideString& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int tag = static_cast<int8_t>(data[0]);  // every string tag and others around them
  const AnsiString bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  WideString text;
  kelvane::DecodeDirectoryString(tag, bytes, text);

  const WideString description = foundation::BytesToWide(bytes);
  if (HasUnpairedSurrogate(description)) return 0;
  int encodedTag = 0;
  AnsiString encoded;
  kelvane::EncodeDirectoryString(description, encodedTag, encoded);
  if (encodedTag != kelvane::kTagUtf8String && encodedTag != kelvane::kTagPrintableString &&
      encodedTag != kelvane::kTagIa5String)
    std::abort();
  WideString back;
  kelvane::DecodeDirectoryString(encodedTag, encoded, back);
  if (back != description) std::abort();
  return 0;
}
