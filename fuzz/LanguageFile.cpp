// The language file reader over arbitrary bytes: the signature search, the walk over
// the blocks and the reading of one block, for English and for the id of a block that
// would follow a signature at offset 0.
#include "foundation/Language.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  foundation::TLanguageBlock block;
  foundation::ReadLanguageBlock(file, foundation::plEnglish, block);
  if (size >= 13) {
    const uint32_t id = uint32_t{data[9]} | uint32_t{data[10]} << 8 | uint32_t{data[11]} << 16 |
                        uint32_t{data[12]} << 24;
    foundation::ReadLanguageBlock(file, id, block);
  }
  return 0;
}
