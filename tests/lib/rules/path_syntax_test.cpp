// The one splitter of search paths: its separator is the caller's, and empty
// elements are kept (TeX Live's "default here", PATH's current directory)
// or dropped (the store's paths) as the caller asks.
#include "path_syntax.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using orlith::search_path::elements_of;
using orlith::search_path::EmptyElements;
using orlith::search_path::for_each_element;
using orlith::search_path::store_elements;
using Elements = std::vector<std::string>;

namespace {

TEST(PathSplitter, KeepsOrDropsEmptyElementsAtTheGivenSeparator)
{
    struct Case {
        std::string_view path;
        char separator;
        Elements kept, dropped;
    };
    const Case cases[] = {
        {"", ':', {""}, {}},
        {":", ':', {"", ""}, {}},
        {"a", ':', {"a"}, {"a"}},
        {"a::b", ':', {"a", "", "b"}, {"a", "b"}},
        {":a:", ':', {"", "a", ""}, {"a"}},
        {"/usr/bin:", ':', {"/usr/bin", ""}, {"/usr/bin"}},
        // Only the given separator cuts: ';' is a character of a ':' path,
        // and the other way round.
        {"a;b:c", ':', {"a;b", "c"}, {"a;b", "c"}},
        {"a;b:c", ';', {"a", "b:c"}, {"a", "b:c"}},
        {";.;~/texmf//;;", ';', {"", ".", "~/texmf//", "", ""}, {".", "~/texmf//"}},
        // Blanks are not trimmed: they are part of a directory's name.
        {" a ; b", ';', {" a ", " b"}, {" a ", " b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " cut at " + c.separator);
        EXPECT_EQ(elements_of(c.path, c.separator, EmptyElements::kept), c.kept);
        EXPECT_EQ(elements_of(c.path, c.separator, EmptyElements::dropped), c.dropped);
    }
    EXPECT_EQ(store_elements(";a;;b//;"), (Elements{"a", "b//"}));
}

TEST(PathSplitter, StopsAtTheFirstElementTheVisitAccepts)
{
    Elements seen;
    const bool stopped = for_each_element("a::b:c", ':', EmptyElements::kept,
                                          [&](std::string_view element) {
                                              seen.emplace_back(element);
                                              return element == "b";
                                          });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(seen, (Elements{"a", "", "b"}));
    EXPECT_FALSE(for_each_element("a:b", ':', EmptyElements::dropped,
                                  [](std::string_view) { return false; }));
}

} // namespace
