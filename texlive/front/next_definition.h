// next_definition.h - reaching the definitions the front stands in front of.
//
// The front is loaded ahead of TeX Live's path library (LD_PRELOAD), so its
// functions take the program's calls; what it leaves to that library is
// reached through the definition that comes after the front's own.  This is
// the front's one dependence on the dynamic linker, kept in
// posix_next_definition.cpp; the front is built for POSIX systems only, as
// it only makes sense for the shared path library of Debian's TeX Live.
#ifndef ORLITH_NEXT_DEFINITION_H
#define ORLITH_NEXT_DEFINITION_H

namespace orlith::front {

// The definition of NAME that the front's own hides (the path library's),
// or null when no later object defines it.
void *next_definition(const char *name);

// The definition of the datum NAME the program sees (its own copy of the
// path library's data, where the program copied it), or null.
void *program_datum(const char *name);

} // namespace orlith::front

#endif
