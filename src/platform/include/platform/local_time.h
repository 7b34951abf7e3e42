#pragma once
// The current date and time in the user's time zone.

namespace qv::platform {

struct LocalTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  int hour = 0;   // 0 to 23
  int minute = 0;
  int second = 0;  // 0 to 60 (a leap second shows as 60)
};

LocalTime local_time_now();

}  // namespace qv::platform
