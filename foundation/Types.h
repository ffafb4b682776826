// The two text types of the programs: 8-bit strings in the ANSI code page and wide
// (UTF-16) strings at the interfaces that need them.
#pragma once

#include <string>

using AnsiString = std::string;
using WideString = std::u16string;
