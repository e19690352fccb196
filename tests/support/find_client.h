// find_client.h - running the find_client program (find_client.cpp) in a
// fresh process and reading its answers.
#ifndef ORLITH_FIND_CLIENT_H
#define ORLITH_FIND_CLIENT_H

#include "test_support.h"

#include <sstream>
#include <string>
#include <vector>

namespace orlith::test {

inline std::string find_client_program()
{
    return std::string(ORLITH_TEST_BIN) + "/find_client";
}

struct FindRun {
    int status = -1;
    std::vector<std::string> answers; // "1 PATH" or "0", one per name
    std::string err;
};

// Runs find_client with ARGS ("-p PATH", "-n", names, "-e").
inline FindRun run_find_client(const std::vector<std::string> &args, const RunOptions &options)
{
    std::vector<std::string> argv{find_client_program()};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult r = run(argv, options);
    FindRun out;
    out.status = r.status;
    out.err = r.err;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        out.answers.push_back(line);
    return out;
}

// Replaces every '@' in TEXT by BASE.
inline std::string at(const std::string &text, const std::string &base)
{
    std::string out;
    for (const char c : text) {
        if (c == '@')
            out += base;
        else
            out += c;
    }
    return out;
}

} // namespace orlith::test

#endif
