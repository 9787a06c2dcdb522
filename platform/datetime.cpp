/*
 * Turns time points, calendar dates and clock times into day counts and back. Dates go through a
 * count of days from 1970-01-01, shifted by LXUnixEpochDateTime; the time of day is the fraction,
 * encoded and decoded separately from the date.
 */
#include "platform/datetime.h"
#include <cmath>
#include <ctime>

namespace {
constexpr double kSecondsPerDay = 86400.0;

// Days from 1970-01-01 to y-m-d (Howard Hinnant's civil-days algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years start in March here, which puts the leap day last: 1970-01-01 counts as year 1969, with
  // yoe 369, doy 306 and doe 135080, and the result is 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  // Division truncates towards zero, so negative counts are moved down first to land in the right
  // 400-year era.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Day 306 of the March-based year gives mp 10, hence d 1 and m 1, and the year goes up by one.
  const unsigned mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(yy + (m <= 2));
}

long utcOffsetSeconds(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_gmtoff;
}
}  // namespace

TDateTime LXTimePointToDateTime(std::chrono::system_clock::time_point tp, bool local) {
  using namespace std::chrono;
  const double secs = duration_cast<duration<double>>(tp.time_since_epoch()).count();
  double off = local ? (double)utcOffsetSeconds(system_clock::to_time_t(tp)) : 0.0;
  return LXUnixEpochDateTime + (secs + off) / kSecondsPerDay;
}

std::chrono::system_clock::time_point LXDateTimeToTimePoint(TDateTime dt, bool local) {
  using namespace std::chrono;
  double secs = (dt - LXUnixEpochDateTime) * kSecondsPerDay;
  if (local) secs -= (double)utcOffsetSeconds((std::time_t)secs);
  return system_clock::time_point(duration_cast<system_clock::duration>(duration<double>(secs)));
}

TDateTime LXNow() { return LXTimePointToDateTime(std::chrono::system_clock::now(), true); }

bool LXEncodeDate(int year, int month, int day, TDateTime& out) {
  static const int mdays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // February gains a day in leap years: 29 passes in 2000 but not in 1900.
  if (day > mdays[month - 1] + (month == 2 && leap)) return false;
  out = double(daysFromCivil(year, unsigned(month), unsigned(day))) + LXUnixEpochDateTime;
  return true;
}

TDateTime LXEncodeTime(int hour, int minute, int second, int msec) {
  return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
}

void LXDecodeDate(TDateTime dt, int& year, int& month, int& day) {
  // Truncating towards zero pairs with the absolute fraction in LXDecodeTime: -1.25 is 1899-12-29,
  // 06:00.
  civilFromDays((int64_t)std::trunc(dt) - (int64_t)LXUnixEpochDateTime, year, month, day);
}

void LXDecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec) {
  // The fraction counts forward from midnight also for dates before 1899-12-30.
  double frac = std::fabs(dt - std::trunc(dt));
  int64_t ms = std::llround(frac * 86400000.0);
  // Rounding can reach a full day, as 0.999999999 does; the date is decoded separately and cannot
  // carry over, so the time stops at 23:59:59.999.
  if (ms >= 86400000) ms = 86399999;
  hour = int(ms / 3600000);
  minute = int(ms / 60000 % 60);
  second = int(ms / 1000 % 60);
  msec = int(ms % 1000);
}
