// The clock: local date and time, calendar arithmetic, and a tick clock for
// the elapsed time of a run.  Code that needs today's date takes a Clock,
// so a test hands in a fixed one.
#pragma once

#include <cstdint>

struct LocalTime {
  int year = 1970;  // full year, 1992 or 2026
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 4;  // 0 Sunday .. 6 Saturday
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime now() const = 0;
  // Seconds of a monotonic clock; only differences mean anything.
  virtual double seconds() const = 0;
};

// Local time through the C library (TZ holds), monotonic seconds.
class SystemClock : public Clock {
 public:
  LocalTime now() const override;
  double seconds() const override;
};

// A clock that always shows the same moment.
class FixedClock : public Clock {
 public:
  explicit FixedClock(LocalTime moment) : moment_(moment) {}
  LocalTime now() const override { return moment_; }
  double seconds() const override { return 0.0; }
  void set(LocalTime moment) { moment_ = moment; }

 private:
  LocalTime moment_;
};

// Proleptic Gregorian calendar arithmetic on day numbers (days since
// 1 January 1970), so that dates never pass through time zones.  The month
// runs from 1 to 12; a day past the month's end carries into the next.
int64_t days_from_civil(int year, int month, int day);
void civil_from_days(int64_t days, int& year, int& month, int& day);
int weekday_of_days(int64_t days);  // 0 Sunday .. 6 Saturday
