// Conversions between Qt's QString and the programs' wide and 8-bit (ANSI) texts.
#pragma once

#include "foundation/Types.h"
#include "foundation/Utils.h"

#include <QString>

namespace foundation {

inline WideString ToWide(const QString& s) {
  return WideString(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

inline QString ToQString(const WideString& s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

// 8-bit text in the ANSI code page, shown or edited as a QString.
inline QString AnsiToQString(const AnsiString& s) { return ToQString(AnsiToWide(s)); }
inline AnsiString QStringToAnsi(const QString& s) { return WideToAnsi(ToWide(s)); }

}  // namespace foundation
