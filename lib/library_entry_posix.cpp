// library_entry_posix.cpp - POSIX: the library's load hook runs from a shared
// object constructor, once per process, before any export is used.
#include "internal.h"

namespace {

__attribute__((constructor)) void orlith_library_loaded()
{
    orlith::on_library_load();
}

} // namespace
