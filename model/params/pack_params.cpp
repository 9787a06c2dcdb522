/*
 * Computes the current UTC date as a whole number of days since 1899-12-30.
 */
#include "model/params/pack_params.h"
#include <chrono>
#include <cmath>

TDateTime LXToday() {
  using namespace std::chrono;
  // 25569 days lie between 1899-12-30 and 1970-01-01.
  auto days = floor<std::chrono::days>(system_clock::now()).time_since_epoch().count();
  return 25569.0 + (double)days;
}
