// test_support_common.cpp - the parts of the test helpers that are the same
// on every platform.
#include "test_support.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orlith::test {

void write_file(const fs::path &path, const std::string &content)
{
    // A bare file name has an empty parent path, for which there is no directory to make.
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // A failed open also shows up here, as writing to an unopened stream leaves it in a failed
    // state.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A missing log therefore gives an empty list. "CALL tex", "CWD /w", "ARG tex", "ARG a", "END"
// become one entry with name "tex", cwd "/w" and two arguments.
std::vector<Invocation> read_invocations(const fs::path &log)
{
    std::vector<Invocation> calls;
    std::istringstream in(read_file(log));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Each CALL line opens a new entry that later lines fill, so END needs no handling and
        // lines ahead of the first CALL are dropped.
        if (line.rfind("CALL ", 0) == 0) {
            calls.push_back({line.substr(5), {}, {}});
        } else if (!calls.empty() && line.rfind("CWD ", 0) == 0) {
            calls.back().cwd = line.substr(4);
        } else if (!calls.empty() && line.rfind("ARG ", 0) == 0) {
            calls.back().args.push_back(line.substr(4));
        }
    }
    return calls;
}

void TestRoot::write_store(const std::string &text) const
{
    // The qualified name is needed because the member function hides the free one of the same
    // name.
    orlith::test::write_store(store(), text);
}

// The temporary directory under every name the platform's programs read it
// by (temp_directory_env); the rest is the same everywhere.
std::map<std::string, std::optional<std::string>>
TestRoot::env(const std::map<std::string, std::optional<std::string>> &extra) const
{
    std::map<std::string, std::optional<std::string>> e = temp_directory_env(tmp().string());
    e.insert({
        {"ORLITH_CONFIG", store().string()},
        {"HOME", home().string()},
        {"HOMEDRIVE", std::nullopt},
        {"HOMEPATH", std::nullopt},
        {"STANDIN_LOG", log().string()},
    });
    // Applied last so that the caller wins over the defaults; a nullopt here unsets even one of
    // those.
    for (const auto &[k, v] : extra)
        e[k] = v;
    return e;
}

std::vector<std::string> TestRoot::tmp_entries() const
{
    std::vector<std::string> names;
    // Lists direct entries only, in an unspecified order, so a comparison with several names
    // should sort them first.
    for (const auto &entry : fs::directory_iterator(tmp()))
        names.push_back(entry.path().filename().string());
    return names;
}

} // namespace orlith::test
