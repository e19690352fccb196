// huge_pages.h - TeX's memory in huge pages.  An engine allocates tens of
// megabytes at its start and fills them from its format; with 4 KB pages
// each page is a fault of its own (8,000 and more for a LaTeX page), a fifth
// to a third of a short run.  The C library backs its large allocations with
// transparent huge pages when its tunable asks for it.
#ifndef ORLITH_TEXLIVE_HUGE_PAGES_H
#define ORLITH_TEXLIVE_HUGE_PAGES_H

#include <string>
#include <string_view>

namespace orlith::texlive {

// The tunable that asks for huge pages.
inline constexpr std::string_view huge_page_tunable = "glibc.malloc.hugetlb";

// GLIBC_TUNABLES (a colon-separated list of NAME=VALUE) with the huge page
// tunable asked for: added when the list does not name it, CURRENT as it is
// when it does (the user's own choice, hugetlb=0 among them, stands).
std::string with_huge_pages(std::string_view current);

// Sets GLIBC_TUNABLES for the program this process is replaced by.
void ask_for_huge_pages();

} // namespace orlith::texlive

#endif
