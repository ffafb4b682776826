/*
 * Builds one coder's alphabet, pad character and line length, plus a 256-entry table that maps
 * each byte back to its alphabet position or to a marker.
 */
#include "foundation/MimeCoder.h"

namespace foundation {
namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kBase64CommaAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";
const char kXxAlphabet[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

std::string UuAlphabet() {
  std::string a(1, '`');  // the grave accent stands for 0
  for (int c = 33; c <= 95; ++c) a.push_back(static_cast<char>(c));
  return a;
}

}  // namespace

TMimeCoder::TMimeCoder(uint8_t kind) : kind_(kind) {
  switch (kind) {
    case kUuencode:
      alphabet_ = UuAlphabet();
      padChar_ = '`';
      lineLength_ = 45;
      break;
    case kXxencode:
      alphabet_ = kXxAlphabet;
      padChar_ = '+';
      lineLength_ = 45;
      break;
    case kBase64Comma:
      alphabet_ = kBase64CommaAlphabet;
      padChar_ = '=';
      lineLength_ = 54;
      break;
    default:
      alphabet_ = kBase64Alphabet;
      padChar_ = '=';
      lineLength_ = 54;
      break;
  }
  decodeTable_.fill(kNotInAlphabet);
  for (size_t p = 0; p < alphabet_.size(); ++p)
    decodeTable_[static_cast<unsigned char>(alphabet_[p])] = static_cast<uint8_t>(p);
  // For uuencode and xxencode the pad is the alphabet's first character, so it decodes as 0 rather
  // than as padding. Byte 0 always counts as padding.
  decodeTable_[static_cast<unsigned char>(padChar_)] = padChar_ == alphabet_[0] ? 0 : kPadMarker;
  decodeTable_[0] = kPadMarker;
  decodeTable_['\r'] = kLineBreak;
  decodeTable_['\n'] = kLineBreak;
  // For uuencode, space also decodes as 0, alongside the grave accent.
  if (padChar_ == '`') decodeTable_[' '] = 0;
}

}  // namespace foundation
