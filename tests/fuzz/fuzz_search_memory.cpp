// fuzz_search_memory - fuzz_search_path with the tree in memory: the same
// tree is made on the disk, then copied into memory (memory_files.cpp), and
// every search below it is answered from the copy, links, cycles, the
// dangling link and the directory that may not be entered included.  The
// input and what must hold are those of fuzz_search_path; the disk target
// stays for what only the real file system shows.
#define ORLITH_FUZZ_TREE_IN_MEMORY
#include "fuzz_search_path.cpp"
