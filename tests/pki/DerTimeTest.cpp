// FILETIME and calendar conversion against the C library's own (timegm, gmtime_r), and
// the DER time texts in both directions.
#include "pki/DerReader.h"
#include "pki/DerWriter.h"
#include "pki/FileTime.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>

namespace {

using namespace pki;

constexpr int64_t kUnixTo1601 = 11'644'473'600;  // seconds from 1601-01-01 to 1970-01-01

// Shifts Unix seconds to the 1601 base, then scales to ticks; FromUnix(0) is the offset times
// kFileTimeTicksPerSecond, which the first test checks against kFileTimeUnixEpoch at its end.
FILETIME FromUnix(int64_t seconds) {
  return static_cast<FILETIME>(seconds + kUnixTo1601) * kFileTimeTicksPerSecond;
}

// tm_year counts from 1900 and tm_mon from zero, so year 2000, month 3 becomes tm_year 100, tm_mon
// 2; timegm reads the fields as UTC.
int64_t Timegm(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return timegm(&tm);
}

FILETIME At(int year, int month, int day, int hour, int minute, int second) {
  return FromUnix(Timegm(year, month, day, hour, minute, second));
}

TEST(FileTime, AgreesWithTheCLibraryOverTheWholeRange) {
  // A fixed seed draws the same 20000 times on every run, so a failure can be reproduced from the
  // seconds it prints.
  std::mt19937_64 rng(20240601);
  const int64_t first = Timegm(1601, 1, 1, 0, 0, 0);
  const int64_t last = Timegm(30827, 12, 31, 23, 59, 59);
  std::uniform_int_distribution<int64_t> seconds(first, last);
  for (int i = 0; i < 20000; ++i) {
    // The first two passes test the exact ends of the range; the rest draw random seconds between
    // them.
    const int64_t t = i < 2 ? (i == 0 ? first : last) : seconds(rng);
    const uint64_t sub = rng() % kFileTimeTicksPerSecond;
    std::tm tm{};
    ASSERT_NE(gmtime_r(&t, &tm), nullptr);
    SYSTEMTIME st;
    ASSERT_TRUE(FileTimeToSystemTime(FromUnix(t) + sub, st)) << t;
    ASSERT_EQ(st.wYear, tm.tm_year + 1900) << t;
    ASSERT_EQ(st.wMonth, tm.tm_mon + 1) << t;
    ASSERT_EQ(st.wDay, tm.tm_mday) << t;
    ASSERT_EQ(st.wHour, tm.tm_hour) << t;
    ASSERT_EQ(st.wMinute, tm.tm_min) << t;
    ASSERT_EQ(st.wSecond, tm.tm_sec) << t;
    // The millisecond check implies 10,000 ticks per millisecond: sub = 1,234,567 gives 123 ms,
    // and the round trip below returns FromUnix(t) + 1,230,000, losing the last 4,567 ticks.
    ASSERT_EQ(st.wMilliseconds, sub / 10'000) << t;
    FILETIME back = 0;
    ASSERT_TRUE(SystemTimeToFileTime(st, back));
    ASSERT_EQ(back, FromUnix(t) + sub / 10'000 * 10'000) << t;
  }
  EXPECT_EQ(FromUnix(0), kFileTimeUnixEpoch);
}

TEST(FileTime, RefusesWhatThePlatformRefuses) {
  SYSTEMTIME st;
  // Any value with bit 63 set is refused, while the largest value below it still converts.
  EXPECT_FALSE(FileTimeToSystemTime(1ULL << 63, st));
  EXPECT_TRUE(FileTimeToSystemTime((1ULL << 63) - 1, st));

  const SYSTEMTIME good{2024, 2, 29, 23, 59, 59, 999};
  FILETIME ft = 0;
  EXPECT_TRUE(SystemTimeToFileTime(good, ft));
  const struct {
    const char* what;
    SYSTEMTIME time;
  } bad[] = {
      {"year 1600", {1600, 12, 31, 0, 0, 0, 0}}, {"year 30828", {30828, 1, 1, 0, 0, 0, 0}},
      {"month 0", {2024, 0, 1, 0, 0, 0, 0}},     {"month 13", {2024, 13, 1, 0, 0, 0, 0}},
      {"day 0", {2024, 1, 0, 0, 0, 0, 0}},       {"Feb 29 of 2023", {2023, 2, 29, 0, 0, 0, 0}},
      {"Feb 29 of 1900", {1900, 2, 29, 0, 0, 0, 0}}, {"April 31", {2024, 4, 31, 0, 0, 0, 0}},
      {"hour 24", {2024, 1, 1, 24, 0, 0, 0}},    {"minute 60", {2024, 1, 1, 0, 60, 0, 0}},
      {"second 60", {2024, 1, 1, 0, 0, 60, 0}},  {"ms 1000", {2024, 1, 1, 0, 0, 0, 1000}},
  };
  // Each bad field must fail and leave the output at its seeded 42; 1900 is no leap year, while
  // the good value's 29 February falls in a leap year and converts.
  for (const auto& c : bad) {
    FILETIME untouched = 42;
    EXPECT_FALSE(SystemTimeToFileTime(c.time, untouched)) << c.what;
    EXPECT_EQ(untouched, 42u) << c.what;
  }
}

// The tag follows the year: 23 (UTCTime, two-digit year) for 1950 through 2049, 24
// (GeneralizedTime, four digits) for every other year; adding 9,999,999 ticks stays inside the
// same second.
TEST(DerTime, WritesUtcTimeFrom1950To2049AndGeneralizedTimeOtherwise) {
  const struct {
    FILETIME time;
    int32_t tag;
    const char* text;
  } cases[] = {
      {At(2049, 12, 31, 23, 59, 59) + 9'999'999, 23, "491231235959Z"},  // milliseconds dropped
      {At(2050, 1, 1, 0, 0, 0), 24, "20500101000000Z"},
      {At(1949, 12, 31, 23, 59, 59), 24, "19491231235959Z"},
      {At(1950, 1, 1, 0, 0, 0), 23, "500101000000Z"},
      {At(2000, 2, 29, 1, 2, 3), 23, "000229010203Z"},
      {0, 24, "16010101000000Z"},
      {At(9999, 12, 31, 23, 59, 59), 24, "99991231235959Z"},
  };
  for (const auto& c : cases) {
    AnsiString text;
    int32_t tag = 0;
    ASSERT_TRUE(FileTimeToDerTime(c.time, text, tag)) << c.text;
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(tag, c.tag) << c.text;
  }
}

TEST(DerTime, YearsBeyondFourDigitsAreRefusedNotCut) {
  // Year 10000 would have been written as "1000..." by cutting the year field.
  AnsiString text = "unchanged";
  int32_t tag = 7;
  // Both a year past 9999 and a time the calendar conversion refuses must fail without touching
  // text or tag.
  EXPECT_FALSE(FileTimeToDerTime(At(10000, 1, 1, 0, 0, 0), text, tag));
  EXPECT_FALSE(FileTimeToDerTime(1ULL << 63, text, tag));
  EXPECT_EQ(text, "unchanged");
  EXPECT_EQ(tag, 7);
}

// The flag picks the format, 13 characters for UTCTime and 15 for GeneralizedTime; two-digit years
// 50 to 99 read as 19xx and 00 to 49 as 20xx, and every refusal must leave the seeded 12345.
TEST(DerTime, ReadsTimeTexts) {
  const struct {
    const char* text;
    bool generalized;
    bool ok;
    FILETIME time;
  } cases[] = {
      {"991231235959Z", false, true, At(1999, 12, 31, 23, 59, 59)},
      {"491231235959Z", false, true, At(2049, 12, 31, 23, 59, 59)},
      {"500101000000Z", false, true, At(1950, 1, 1, 0, 0, 0)},
      {"000229000000Z", false, true, At(2000, 2, 29, 0, 0, 0)},
      {"20500101000000Z", true, true, At(2050, 1, 1, 0, 0, 0)},
      {"16010101000000Z", true, true, 0},
      {"4912312359Z", false, false, 0},
      {"991331235959Z", false, false, 0},  // month 13
      {"010229000000Z", false, false, 0},  // no 29 February in 2001
      {"991231245959Z", false, false, 0},  // hour 24
      {"991231235960Z", false, false, 0},  // second 60
      {"99123123595aZ", false, false, 0},
      {"991231235959+", false, false, 0},
      {"20500101000000Z", false, false, 0},  // 15 characters under UTCTime
      {"500101000000Z", true, false, 0},     // 13 under GeneralizedTime
      {"16001231235959Z", true, false, 0},   // before 1601
  };
  for (const auto& c : cases) {
    FILETIME ft = 12345;
    EXPECT_EQ(DerTimeTextToFileTime(c.text, ft, c.generalized), c.ok) << c.text;
    EXPECT_EQ(ft, c.ok ? c.time : 12345) << c.text;
  }
}

}  // namespace
