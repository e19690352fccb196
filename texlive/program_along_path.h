// program_along_path.h - TeX Live's program along PATH, past the
// installation's bin directory and every launcher of another installation,
// and the mark that stops a launcher started in TeX Live's place from
// looping.
#ifndef ORLITH_TEXLIVE_PROGRAM_ALONG_PATH_H
#define ORLITH_TEXLIVE_PROGRAM_ALONG_PATH_H

#include <string>

namespace orlith::texlive {

// The last component of PATH.
std::string base_name(const char *path);

// TeX Live's PROGRAM along PATH, passing over BIN (the installation's bin
// directory, whose programs of the same names lead back here) and every
// launcher of another installation.  A PROGRAM with a directory part is
// taken as it is.  Fails when there is none.
std::string real_program(const std::string &program, const std::string &bin);

// PATH with BIN first, once.
std::string path_with_bin_first(const std::string &bin);

// Fails when a launcher started this launcher in place of TeX Live's PROGRAM.
void refuse_reentry(const std::string &program);

// Marks this process as the one launched for PROGRAM, for refuse_reentry in
// whatever replaces it.
void mark_launched(const std::string &program);

} // namespace orlith::texlive

#endif
