#include "platform/clock.h"

#include <chrono>
#include <ctime>

LocalTime SystemClock::now() const {
  std::time_t t = std::time(nullptr);
  std::tm parts{};
  localtime_r(&t, &parts);
  LocalTime moment;
  moment.year = parts.tm_year + 1900;
  moment.month = parts.tm_mon + 1;
  moment.day = parts.tm_mday;
  moment.hour = parts.tm_hour;
  moment.minute = parts.tm_min;
  moment.second = parts.tm_sec;
  moment.weekday = parts.tm_wday;
  return moment;
}

double SystemClock::seconds() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

int64_t days_from_civil(int year, int month, int day) {
  using namespace std::chrono;
  const sys_days date = std::chrono::year{year} / static_cast<unsigned>(month) / 1;
  return date.time_since_epoch().count() + (day - 1);
}

void civil_from_days(int64_t days, int& year, int& month, int& day) {
  using namespace std::chrono;
  const year_month_day date{sys_days{std::chrono::days{days}}};
  year = static_cast<int>(date.year());
  month = static_cast<int>(static_cast<unsigned>(date.month()));
  day = static_cast<int>(static_cast<unsigned>(date.day()));
}

int weekday_of_days(int64_t days) {
  using namespace std::chrono;
  return static_cast<int>(weekday{sys_days{std::chrono::days{days}}}.c_encoding());
}
