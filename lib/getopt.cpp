// getopt.cpp - the command-line parser that orlith.dll exports on Windows
// (windows/getopt.h), with GNU getopt's behaviour and diagnostics, so that a
// program's options and messages are the same on every platform.
//
// The rules, as GNU documents them:
// - Elements of argv that begin with '-' (but are not "-" alone) are
//   options; "--" ends the options.  Every other element is an operand.
// - By default the scan permutes argv as it goes: operands are passed over
//   and, once the options are done, moved behind them, so that optind then
//   names the first operand.  A '+' in front of the option string, or
//   POSIXLY_CORRECT in the environment, stops at the first operand instead;
//   a '-' in front returns each operand in place as the argument of option
//   character 1.
// - A short option's character is followed in the option string by ':' when
//   it takes an argument (the rest of the element, else the next element)
//   and by "::" when the argument is optional (the rest of the element
//   only).  "W;" makes "-W name" stand for "--name".
// - A long option's name may be abbreviated to any prefix that names one
//   option, or several that behave alike; its argument follows after '=' or,
//   when required, as the next element.  getopt_long_only takes long names
//   after a single '-' too, unless the element is a valid short option.
// - Errors are reported on standard error (unless opterr is 0 or the option
//   string, after its '+' or '-', begins with ':') and return '?', or ':' for
//   a missing argument when the option string begins with ':'.
//
// The parser keeps the scan's position between calls, as the interface
// requires; setting optind to 0 starts a new scan.
#include "windows/getopt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
char *optarg = nullptr;
int optind = 1;
int opterr = 1;
int optopt = '?';
}

namespace {

enum class Ordering {
    permute,           // options first, operands moved behind them
    stop_at_operand,   // '+' or POSIXLY_CORRECT
    operands_in_place, // '-': each operand returned as option 1
};

// Where the scan stands between calls.
struct Scan {
    bool started = false;
    Ordering ordering = Ordering::permute;
    // The rest of the element of short options being read, or null.
    const char *cluster = nullptr;
    // The operands passed over so far and not yet moved behind the options:
    // argv[operands_begin .. operands_end).
    int operands_begin = 1;
    int operands_end = 1;
};

Scan scan;

// What one call of the parser was given.
struct Request {
    int argc;
    char **argv;
    const char *shorts; // the option string without its '+' or '-'
    const option *longs;
    int *longindex;
    bool long_only;
    bool report; // diagnostics are printed
    bool colon;  // the option string begins with ':'
};

bool is_operand(const char *element)
{
    return element[0] != '-' || element[1] == '\0';
}

const char *without_ordering_prefix(const char *optstring)
{
    return (optstring[0] == '+' || optstring[0] == '-') ? optstring + 1 : optstring;
}

void start_scan(const char *optstring)
{
    if (optind == 0)
        optind = 1;
    scan.started = true;
    scan.cluster = nullptr;
    scan.operands_begin = scan.operands_end = optind;
    if (optstring[0] == '-')
        scan.ordering = Ordering::operands_in_place;
    else if (optstring[0] == '+' || std::getenv("POSIXLY_CORRECT"))
        scan.ordering = Ordering::stop_at_operand;
    else
        scan.ordering = Ordering::permute;
}

// Moves the options read since the last operand, argv[operands_end ..
// optind), in front of the operands passed over, each group keeping its
// order.
void move_options_before_operands(char **argv)
{
    std::rotate(argv + scan.operands_begin, argv + scan.operands_end, argv + optind);
    scan.operands_begin += optind - scan.operands_end;
    scan.operands_end = optind;
}

// At "--": the options read since the last operand go in front of the
// operands passed over; with none passed over, the operands begin here.
void gather_operands(char **argv)
{
    if (scan.operands_begin != scan.operands_end && scan.operands_end != optind)
        move_options_before_operands(argv);
    else if (scan.operands_begin == scan.operands_end)
        scan.operands_begin = optind;
}

void print(const std::string &text)
{
    std::fputs(text.c_str(), stderr);
}

std::string program_of(const Request &r)
{
    return r.argv[0] ? r.argv[0] : "";
}

// Whether C appears in the option string at all (getopt_long_only's test of
// whether an element might be short options).
bool in_option_string(const Request &r, char c)
{
    return c != '\0' && std::strchr(r.shorts, c) != nullptr;
}

// The option string's entry for the short option C, or null; ':' and ';'
// are never options.
const char *short_entry(const Request &r, char c)
{
    if (c == ':' || c == ';' || !in_option_string(r, c))
        return nullptr;
    return std::strchr(r.shorts, c);
}

bool options_alike(const option &a, const option &b)
{
    return a.has_arg == b.has_arg && a.flag == b.flag && a.val == b.val;
}

// The index of the long option that the name NAME (LENGTH characters) picks:
// the option of exactly that name, else the one option it abbreviates.  Sets
// AMBIGUOUS to the candidates when it abbreviates several that differ (under
// getopt_long_only, several at all); -1 when it names none.
int pick_long_option(const Request &r, const char *name, std::size_t length,
                     std::vector<int> &ambiguous)
{
    for (int i = 0; r.longs[i].name; ++i)
        if (std::strlen(r.longs[i].name) == length &&
            std::strncmp(r.longs[i].name, name, length) == 0)
            return i;
    int first = -1;
    for (int i = 0; r.longs[i].name; ++i) {
        if (std::strncmp(r.longs[i].name, name, length) != 0)
            continue;
        if (first < 0)
            first = i;
        else if (r.long_only || !options_alike(r.longs[first], r.longs[i])) {
            if (ambiguous.empty())
                ambiguous.push_back(first);
            ambiguous.push_back(i);
        }
    }
    return first;
}

// Reads the long option at scan.cluster, written after PREFIX ("--", "-" or
// "-W ").  Returns what the parser returns, or -1 under getopt_long_only
// when the element is to be read as short options instead.
int read_long_option(const Request &r, const char *prefix)
{
    const char *name = scan.cluster;
    const std::size_t length = std::strcspn(name, "=");
    const char *rest = name + length; // "=argument" or ""
    std::vector<int> ambiguous;
    const int index = pick_long_option(r, name, length, ambiguous);

    if (!ambiguous.empty()) {
        if (r.report) {
            std::string text = program_of(r) + ": option '" + prefix + name +
                               "' is ambiguous; possibilities:";
            for (int i : ambiguous)
                text += std::string(" '") + prefix + r.longs[i].name + "'";
            print(text + "\n");
        }
        scan.cluster = nullptr;
        ++optind;
        optopt = 0;
        return '?';
    }
    if (index < 0) {
        if (r.long_only && r.argv[optind][1] != '-' && in_option_string(r, *name))
            return -1;
        if (r.report)
            print(program_of(r) + ": unrecognized option '" + prefix + name + "'\n");
        scan.cluster = nullptr;
        ++optind;
        optopt = 0;
        return '?';
    }

    const option &found = r.longs[index];
    scan.cluster = nullptr;
    ++optind;
    if (*rest == '=') {
        if (found.has_arg == no_argument) {
            if (r.report)
                print(program_of(r) + ": option '" + prefix + found.name +
                      "' doesn't allow an argument\n");
            optopt = found.val;
            return '?';
        }
        optarg = const_cast<char *>(rest + 1);
    } else if (found.has_arg == required_argument) {
        if (optind >= r.argc) {
            if (r.report)
                print(program_of(r) + ": option '" + prefix + found.name +
                      "' requires an argument\n");
            optopt = found.val;
            return r.colon ? ':' : '?';
        }
        optarg = r.argv[optind++];
    }
    if (r.longindex)
        *r.longindex = index;
    if (found.flag) {
        *found.flag = found.val;
        return 0;
    }
    return found.val;
}

int missing_short_argument(const Request &r, char c)
{
    if (r.report)
        print(program_of(r) + ": option requires an argument -- '" + c + "'\n");
    optopt = c;
    return r.colon ? ':' : '?';
}

// Reads the next character of the element of short options at scan.cluster.
int read_short_option(const Request &r)
{
    const char c = *scan.cluster++;
    const bool element_done = *scan.cluster == '\0';
    if (element_done)
        ++optind;
    const char *entry = short_entry(r, c);
    if (!entry) {
        if (r.report)
            print(program_of(r) + ": invalid option -- '" + c + "'\n");
        optopt = c;
        return '?';
    }

    if (entry[0] == 'W' && entry[1] == ';' && r.longs) {
        // "-W name" and "-Wname" stand for "--name".
        if (element_done) {
            if (optind == r.argc)
                return missing_short_argument(r, c);
            scan.cluster = r.argv[optind];
        }
        Request as_long = r;
        as_long.long_only = false;
        return read_long_option(as_long, "-W ");
    }

    if (entry[1] != ':')
        return c;
    const bool optional = entry[2] == ':';
    if (!element_done) {
        optarg = const_cast<char *>(scan.cluster);
        ++optind;
    } else if (!optional) {
        if (optind == r.argc) {
            scan.cluster = nullptr;
            return missing_short_argument(r, c);
        }
        optarg = r.argv[optind++];
    }
    scan.cluster = nullptr;
    return c;
}

// Finds the next element to read when no element of short options is under
// way: passes over (and under permutation, moves) operands and handles "--"
// and the end.  Returns true with optind at an option; otherwise stores the
// parser's result (-1, or 1 for an operand returned in place) in RESULT.
bool find_next_option(const Request &r, int &result)
{
    // optind may have been moved back by the caller.
    scan.operands_end = std::min(scan.operands_end, optind);
    scan.operands_begin = std::min(scan.operands_begin, optind);

    if (scan.ordering == Ordering::permute) {
        if (scan.operands_begin != scan.operands_end && scan.operands_end != optind)
            move_options_before_operands(r.argv);
        else if (scan.operands_end != optind)
            scan.operands_begin = optind;
        while (optind < r.argc && is_operand(r.argv[optind]))
            ++optind;
        scan.operands_end = optind;
    }

    if (optind < r.argc && std::strcmp(r.argv[optind], "--") == 0) {
        ++optind;
        gather_operands(r.argv);
        scan.operands_end = r.argc;
        optind = r.argc;
    }

    if (optind >= r.argc) { // an optind set past the end reads no further
        if (scan.operands_begin != scan.operands_end)
            optind = scan.operands_begin;
        result = -1;
        return false;
    }
    if (is_operand(r.argv[optind])) {
        if (scan.ordering == Ordering::stop_at_operand) {
            result = -1;
            return false;
        }
        optarg = r.argv[optind++];
        result = 1;
        return false;
    }
    return true;
}

int parse(int argc, char *const argv[], const char *optstring, const option *longs,
          int *longindex, bool long_only)
{
    optarg = nullptr;
    if (argc < 1 || !optstring)
        return -1;
    if (optind == 0 || !scan.started)
        start_scan(optstring);
    const char *shorts = without_ordering_prefix(optstring);
    const Request r{argc,     const_cast<char **>(argv), shorts, longs, longindex, long_only,
                    opterr != 0 && shorts[0] != ':', shorts[0] == ':'};

    if (!scan.cluster || *scan.cluster == '\0') {
        int result = -1;
        if (!find_next_option(r, result))
            return result;
        const char *element = r.argv[optind];
        if (longs && element[1] == '-') {
            scan.cluster = element + 2;
            return read_long_option(r, "--");
        }
        if (longs && long_only && (element[2] != '\0' || !in_option_string(r, element[1]))) {
            scan.cluster = element + 1;
            const int code = read_long_option(r, "-");
            if (code != -1)
                return code;
        }
        scan.cluster = element + 1;
    }
    return read_short_option(r);
}

} // namespace

extern "C" {

int getopt(int argc, char *const argv[], const char *optstring)
{
    return parse(argc, argv, optstring, nullptr, nullptr, false);
}

int getopt_long(int argc, char *const argv[], const char *optstring,
                const struct option *longopts, int *longindex)
{
    return parse(argc, argv, optstring, longopts, longindex, false);
}

int getopt_long_only(int argc, char *const argv[], const char *optstring,
                     const struct option *longopts, int *longindex)
{
    return parse(argc, argv, optstring, longopts, longindex, true);
}

} // extern "C"
