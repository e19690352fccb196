// fuzz_fndb_search - fuzz_fndb_reader with a few searches per input (six
// candidates made from the tree's names, then the input's own, twelve in
// all) instead of up to two hundred, so that many more databases are read
// and searched per second.  The input and what must hold are those of
// fuzz_fndb_reader.
#define ORLITH_FUZZ_FEW_CANDIDATES
#include "fuzz_fndb_reader.cpp"
