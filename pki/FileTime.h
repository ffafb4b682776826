// FILETIME and its UTC calendar fields: the time values of UTCTime and
// GeneralizedTime. Our own conversion over days from the civil date (proleptic
// Gregorian calendar); no platform call and no time zone.
#pragma once

#include <cstdint>

namespace pki {

// 100-nanosecond intervals since 1601-01-01 00:00:00 UTC.
using FILETIME = uint64_t;

constexpr FILETIME kFileTimeTicksPerSecond = 10'000'000;
// The FILETIME of 1970-01-01 00:00:00 UTC.
constexpr FILETIME kFileTimeUnixEpoch = 116'444'736'000'000'000ULL;

// UTC calendar fields.
struct SYSTEMTIME {
  uint16_t wYear = 0;
  uint16_t wMonth = 0;  // 1 to 12
  uint16_t wDay = 0;    // 1 to 31
  uint16_t wHour = 0;
  uint16_t wMinute = 0;
  uint16_t wSecond = 0;
  uint16_t wMilliseconds = 0;
};

// The calendar fields of a FILETIME; False (and Time untouched) for a value of 2^63
// or more, which the platform's conversion refuses as well.
bool FileTimeToSystemTime(FILETIME FileTime, SYSTEMTIME& Time);

// The FILETIME of calendar fields; False (and FileTime untouched) for a year outside
// 1601 to 30827, a month outside 1 to 12, a day the month does not have, an hour above
// 23, a minute or second above 59, or milliseconds above 999.
bool SystemTimeToFileTime(const SYSTEMTIME& Time, FILETIME& FileTime);

}  // namespace pki
