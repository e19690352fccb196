// memory_files.h - the platform layer's files and directories from a copy
// of one tree in memory (memory_files.cpp, in place of the POSIX files.cpp).
#ifndef ORLITH_FUZZ_MEMORY_FILES_H
#define ORLITH_FUZZ_MEMORY_FILES_H

#include <string>

namespace orlith::fuzz {

// Copies the tree below ROOT (an absolute path without a final '/') into
// memory; from then on paths below ROOT, and relative ones, are answered
// from the copy.
void mount_in_memory(const std::string &root);

} // namespace orlith::fuzz

#endif
