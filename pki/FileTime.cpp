/*
 * Converts between FILETIME tick counts, which start at 1601-01-01, and SYSTEMTIME fields in the
 * proleptic Gregorian calendar. Day counts pass through a 1970-based day number: kDaysTo1970
 * shifts between the two epochs, and DaysFromCivil and CivilFromDays map that day number to a date
 * and back. SystemTimeToFileTime checks every field before computing. FileTimeToSystemTime refuses
 * values of 2^63 and above. Both leave their output untouched when they return false.
 */
#include "pki/FileTime.h"

namespace pki {

namespace {

constexpr uint64_t kTicksPerDay = 86'400 * kFileTimeTicksPerSecond;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kDaysTo1970 = 134'774;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar (after Howard
// Hinnant's days_from_civil: years counted from March, in 400-year eras).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day falls last and January and February belong to
  // the year before.
  y -= m <= 2 ? 1 : 0;
  // Rounds down for negative years, so each era spans 400 whole years of 146097 days.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);                 // 0 to 399
  // Days since March 1: month 3 gives 0, and April 1 gives (153 + 2) / 5 = 31.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // 0 to 365
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;            // 0 to 146096
  return era * 146'097 + static_cast<int64_t>(doe) - 719'468;
}

// The inverse of DaysFromCivil.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719'468;
  const int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const auto doe = static_cast<unsigned>(z - era * 146'097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // Maps the March-based month back to 1 to 12 and moves January and February into the next year.
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
}

bool IsLeapYear(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(unsigned y, unsigned m) {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

}  // namespace

bool FileTimeToSystemTime(FILETIME FileTime, SYSTEMTIME& Time) {
  if (FileTime >= (1ULL << 63)) return false;
  // Whole days, then ticks within the day, which are split into hours, minutes, seconds and
  // milliseconds.
  const auto days = static_cast<int64_t>(FileTime / kTicksPerDay);
  uint64_t rest = FileTime % kTicksPerDay;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days - kDaysTo1970, y, m, d);
  Time.wYear = static_cast<uint16_t>(y);
  Time.wMonth = static_cast<uint16_t>(m);
  Time.wDay = static_cast<uint16_t>(d);
  Time.wHour = static_cast<uint16_t>(rest / (3600 * kFileTimeTicksPerSecond));
  rest %= 3600 * kFileTimeTicksPerSecond;
  Time.wMinute = static_cast<uint16_t>(rest / (60 * kFileTimeTicksPerSecond));
  rest %= 60 * kFileTimeTicksPerSecond;
  Time.wSecond = static_cast<uint16_t>(rest / kFileTimeTicksPerSecond);
  Time.wMilliseconds = static_cast<uint16_t>(rest % kFileTimeTicksPerSecond / 10'000);
  return true;
}

bool SystemTimeToFileTime(const SYSTEMTIME& Time, FILETIME& FileTime) {
  // Day limits follow the leap rule, so day 29 of month 2 is accepted in 2000 but not in 1900.
  if (Time.wYear < 1601 || Time.wYear > 30827 || Time.wMonth < 1 || Time.wMonth > 12 ||
      Time.wDay < 1 || Time.wDay > DaysInMonth(Time.wYear, Time.wMonth) || Time.wHour > 23 ||
      Time.wMinute > 59 || Time.wSecond > 59 || Time.wMilliseconds > 999)
    return false;
  const int64_t days = DaysFromCivil(Time.wYear, Time.wMonth, Time.wDay) + kDaysTo1970;
  // Computed in 64 bits; the hour, minute and second terms are unsigned and add at most 86399.
  const uint64_t seconds = static_cast<uint64_t>(days) * 86'400 + Time.wHour * 3600u +
                           Time.wMinute * 60u + Time.wSecond;
  FileTime = seconds * kFileTimeTicksPerSecond + Time.wMilliseconds * 10'000ULL;
  return true;
}

}  // namespace pki
