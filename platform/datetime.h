#pragma once
// TDateTime: days since 1899-12-30 as a double, the fraction being the time of day.
// Stored forms (snapshots, entry records, cache keys) use it.
#include <chrono>
#include <cstdint>

using TDateTime = double;

constexpr TDateTime LXUnixEpochDateTime = 25569.0;  // 1970-01-01

// UTC time points; `local` adds this machine's offset from UTC at that moment
// (file times and "now" are shown in local time).
TDateTime LXTimePointToDateTime(std::chrono::system_clock::time_point tp, bool local = true);
std::chrono::system_clock::time_point LXDateTimeToTimePoint(TDateTime dt, bool local = true);
TDateTime LXNow();
// Calendar dates (proleptic Gregorian); false for an invalid date.
bool LXEncodeDate(int year, int month, int day, TDateTime& out);
TDateTime LXEncodeTime(int hour, int minute, int second, int msec);
void LXDecodeDate(TDateTime dt, int& year, int& month, int& day);
void LXDecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec);
