// databases.cpp - TeX Live's ls-R files read only when the path library
// is to search.
//
// The path library reads every ls-R file of TeX Live's trees when it first
// reads its configuration (kpathsea_init_db, called from there), which costs
// a program more than all the look-ups the front answers from the
// installation's database.  The front stands in for that call and reads
// nothing; the first look-up it hands to the path library reads the files
// first, so that what the path library answers it answers as on TeX Live
// alone.  Nothing of this reaches the program's children through the
// environment: a program the launcher does not start reads its ls-R files
// as it always does.
#include <mutex>
#include <unordered_map>

#include "front.h"

// The path library's reader of its databases; exported by it, though not
// declared in its installed headers.
extern "C" void kpathsea_init_db(kpathsea kpse);

namespace orlith::front {
namespace {

std::mutex &databases_lock()
{
    static std::mutex lock;
    return lock;
}

enum class Databases { deferred, read };

// The instances whose configuration has been read, and whether their
// databases have been read since.  The path library reads its configuration
// with its own searches (texmf.cnf along a path): until it has, no database
// can be read, and those searches need none.
std::unordered_map<kpathsea, Databases> &instances()
{
    static std::unordered_map<kpathsea, Databases> known;
    return known;
}

} // namespace

void defer_databases(kpathsea kpse)
{
    const std::lock_guard<std::mutex> hold(databases_lock());
    instances().try_emplace(kpse, Databases::deferred);
}

bool configuration_read(kpathsea kpse)
{
    const std::lock_guard<std::mutex> hold(databases_lock());
    return instances().count(kpse) != 0;
}

void read_databases(kpathsea kpse)
{
    {
        const std::lock_guard<std::mutex> hold(databases_lock());
        const auto entry = instances().find(kpse);
        if (entry == instances().end() || entry->second == Databases::read)
            return;
        entry->second = Databases::read;
    }
    NEXT(kpathsea_init_db)(kpse);
}

} // namespace orlith::front

extern "C" {

// Called by the path library when it has read its configuration: the
// databases wait for read_databases.
__attribute__((visibility("default"))) void kpathsea_init_db(kpathsea kpse)
{
    orlith::front::defer_databases(kpse);
}

} // extern "C"
