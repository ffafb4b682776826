// Builds language files byte by byte for the tests, in the format the reader takes:
// signature, blocks of {u32 id, u32 length from the length field}, form entries and
// message records (little-endian; str16 = u16 length and the bytes).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lngfile {

inline std::string U8(uint8_t v) { return std::string(1, static_cast<char>(v)); }
inline std::string U16(uint16_t v) { return U8(v & 0xFF) + U8(v >> 8); }
inline std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }
inline std::string Str16(const std::string& s) { return U16(static_cast<uint16_t>(s.size())) + s; }

inline const std::string kSignature = "FBPRPBP\r\n";

// A component entry: name, kind, strings s0, s1, ...
inline std::string Component(const std::string& name, uint8_t kind,
                             const std::vector<std::string>& strings) {
  std::string out = Str16(name) + U8(kind) + U32(static_cast<uint32_t>(strings.size()));
  for (const std::string& s : strings) out += Str16(s);
  return out;
}

// A form entry: prefix, caption and its component entries (made by Component).
inline std::string Form(const std::string& prefix, const std::string& caption,
                        const std::vector<std::string>& components) {
  std::string out = Str16(prefix) + Str16(caption) + U32(static_cast<uint32_t>(components.size()));
  for (const std::string& c : components) out += c;
  return out;
}

using Records = std::vector<std::pair<uint16_t, std::string>>;

// The message list as a writer puts it: N, N records, the end mark 0xFFFF.
inline std::string Messages(const Records& records) {
  std::string out = U32(static_cast<uint32_t>(records.size()));
  for (const auto& [number, text] : records) out += U16(number) + Str16(text);
  return out + U16(0xFFFF);
}

// A block's content: the form entries and a message list (made by Messages, or raw
// bytes for a broken one).
inline std::string Content(const std::vector<std::string>& forms, const std::string& messages) {
  std::string out = U32(static_cast<uint32_t>(forms.size()));
  for (const std::string& f : forms) out += f;
  return out + messages;
}

// A block: the id, the length counted from the length field, the content.
inline std::string Block(uint32_t id, const std::string& content) {
  return U32(id) + U32(static_cast<uint32_t>(content.size() + 4)) + content;
}

// A whole file: signatureAt bytes of filler, the signature, the blocks.
inline std::string File(const std::vector<std::string>& blocks, size_t signatureAt = 0) {
  std::string out(signatureAt, 'x');
  out += kSignature;
  for (const std::string& b : blocks) out += b;
  return out;
}

}  // namespace lngfile
