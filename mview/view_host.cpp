// Defaults of the host's interaction services, for hosts that have no better ones.
#include "mview/view_host.h"
#include <cstdio>

std::string ViewHost::UpperCase(const std::string& s) const {
  std::string r = s;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  return r;
}

// Without a locale: ISO dates (YYYY-MM-DD).
bool ViewHost::ParseShortDate(const std::string& s, double& days) const {
  int y, m, d;
  char tail;
  if (std::sscanf(s.c_str(), "%d-%d-%d%c", &y, &m, &d, &tail) != 3) return false;
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return false;
  // Days from 1899-12-30 via the civil-from-days inverse.
  const int yy = y - (m <= 2);
  const int era = (yy >= 0 ? yy : yy - 399) / 400;
  const int yoe = yy - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long unixDays = (long long)era * 146097 + doe - 719468;
  days = (double)(unixDays + 25569);
  return true;
}

bool LXIsFileNameCharRefused(char32_t c) {
  switch (c) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|': return true;
    default: return false;
  }
}
