// A plain, unbuffered line splitter: the reference that the buffered text reader is
// compared with. A line ends at CR, LF, CR LF or LF CR; an unterminated rest at the
// end is a line when it is not empty.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

inline std::vector<std::string> SplitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c != '\r' && c != '\n') {
      line.push_back(c);
      continue;
    }
    lines.push_back(line);
    line.clear();
    const char partner = c == '\r' ? '\n' : '\r';
    if (i + 1 < bytes.size() && bytes[i + 1] == partner) ++i;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace testsupport
