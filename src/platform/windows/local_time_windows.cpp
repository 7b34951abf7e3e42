/*
 * Reads the wall clock in the system's time zone, dropping milliseconds and the weekday.
 */
#include <windows.h>

#include "platform/local_time.h"

namespace qv::platform {

LocalTime local_time_now() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

}  // namespace qv::platform
