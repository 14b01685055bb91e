// core/date: what the date functions and the date labels share inside the
// module.
#pragma once

namespace date_intern {
// 0 24-hour labels, 1 12-hour labels, -1 12-hour labels with the UTC time.
int tz_pm();
// Three-letter weekday name, 0 for Sunday; "" out of range.
const char *weekday(int wday);
// Start state of the decode window.
void reset_window();
}  // namespace date_intern
