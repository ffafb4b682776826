// Which program this is. Each program links exactly one definition of
// kProductInfo (kelvane/ProductInfo.cpp, tarnell/ProductInfo.cpp): the product name
// is a build-time constant, not read from a resource at run time.
#pragma once

namespace foundation {

enum class TProgram { Kelvane, Tarnell };

struct TProductInfo {
  TProgram program;
  const char16_t* productName;  // "Kelvane" or "Tarnell"
};

extern const TProductInfo kProductInfo;

}  // namespace foundation
