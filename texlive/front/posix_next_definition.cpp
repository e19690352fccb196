// posix_next_definition.cpp - the dynamic linker's side of the front:
// dlsym with RTLD_NEXT for the functions behind the front's own, and with
// RTLD_DEFAULT for the path library's data in the program.
#include "next_definition.h"

#include <dlfcn.h>

namespace orlith::front {

void *next_definition(const char *name)
{
    return dlsym(RTLD_NEXT, name);
}

void *program_datum(const char *name)
{
    return dlsym(RTLD_DEFAULT, name);
}

} // namespace orlith::front
