// errors.h - the seam's error reports.  Every function of the seam that
// fails leaves the system's reason behind; these report it in the form of
// perror ("SUBJECT: TEXT\n" on standard error) or hand out the text itself.
#ifndef ORLITH_PLATFORM_ERRORS_H
#define ORLITH_PLATFORM_ERRORS_H

#include <string>

namespace orlith::sys {

void report_error(const char *subject);
std::string last_error_text();

} // namespace orlith::sys

#endif // ORLITH_PLATFORM_ERRORS_H
