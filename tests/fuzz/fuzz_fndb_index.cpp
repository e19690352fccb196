// fuzz_fndb_index - the index file reader and the searches in what it maps.
//
// A fixed tree is written as texmf.fndb and its index file once; every input
// is a list of patches to that index file (offset and bytes), so that the
// mutations land in a valid file's header, arrays and text alike.  The
// patched file is handed to the reader as the library hands it a mapping,
// but in a heap block of its exact size, so that the address sanitizer sees
// every read beyond it; the database's identity is the one recorded.  It is
// opened twice: with its look-ups touching the block, and with them reading
// from it as from the file (a read beyond the file fails, as it would).
//
// What must hold for every input: opening never crashes or reads outside
// the file, every search ends, writes a terminated result within the 260-byte
// buffer and gives back every handle it took.  Wrong answers are allowed:
// a hostile index may mislead as a hostile texmf.fndb may.
#include "fndb_database.h"
#include "fndb_file.h"
#include "fndb_format.h"
#include "fndb_index.h"
#include "fndb_tree.h"
#include "orlith.h"
#include "platform/mapping.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

using namespace orlith::fndb;

namespace {

constexpr std::string_view root_directory = "/texmf/root";

[[noreturn]] void fault(const char *what, std::string_view candidate)
{
    std::fprintf(stderr, "fuzz_fndb_index: %s for candidate '%.*s'\n", what,
                 static_cast<int>(candidate.size()), candidate.data());
    std::abort();
}

const char *const tree_text =
    "3 2 root\nREADME\nreadme\n"
    "2 1 fonts\nfonts.map\n"
    "1 0 tfm\n0 3 cm\ncmbx10.tfm\ncmr10.tfm\nCMR12.tfm\n"
    "0 2 Type1\ncmr10.pfb\ncmr10.tfm\n"
    "1 1 tex\nplain.tex\n0 2 latex\narticle.cls\nplain.tex\n"
    "1 0 tfm\n0 1 a\ncmr10.tfm\n";

const char *const candidates[] = {
    "/texmf/root//cmr10.tfm", "/texmf/root/fonts//cmr10.tfm", "//plain.tex",
    "fonts//CMR12.tfm",       "tfm//cmr10.tfm",               "/TEXMF/root//readme",
    "/texmf/root/tex/plain.tex", "tex/latex/article.cls",     "/texmf/root//tfm/cmr10.tfm",
    "/texmf/root//fonts//cmr10.pfb", "cm//cmbx10.tfm",        "/texmf/root//missing.tfm",
    // Names too long for the text's lines, which the index lists alone.
    "/texmf/root//tikzlibrarydatavisualization.formats.functions.code.tex",
    "cm//cmr10-a-metric-name-longer-than-any-line-of-the-text.tfm",
};

// The long names as orlith-mkfndb adds them, by the preorder of their
// directories: the root (0) and cm (3).
const AddedFile long_names[] = {
    {0, "tikzlibrarydatavisualization.formats.functions.code.tex"},
    {3, "cmr10-a-metric-name-longer-than-any-line-of-the-text.tfm"},
};

struct Fixture {
    std::string image; // the valid index file
    orlith::sys::FileIdentity source;
};

Fixture *make_fixture()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-fndb-index-XXXXXX";
    if (!::mkdtemp(dir.data()))
        fault("no temporary folder", "");
    const std::string database = dir + "/texmf.fndb", index_path = database + ".idx";
    std::FILE *out = std::fopen(database.c_str(), "wb");
    std::fputs(tree_text, out);
    std::fclose(out);
    auto *f = new Fixture;
    f->source = *orlith::sys::file_identity(database.c_str());
    FndbTree tree;
    if (!tree.read(tree_text, root_directory))
        fault("the fixed tree does not load", "");
    const auto index = FndbIndex::build(tree, {std::begin(long_names), std::end(long_names)});
    out = std::fopen(index_path.c_str(), "wb+");
    if (!index || !write_index_file(out, tree, *index, f->source))
        fault("the fixed index cannot be written", "");
    std::rewind(out);
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, out)) > 0;)
        f->image.append(chunk, got);
    std::fclose(out);
    std::remove(index_path.c_str());
    std::remove(database.c_str());
    ::rmdir(dir.c_str());
    return f;
}

void check(FndbDatabase &db, std::string_view candidate)
{
    char result[ORLITH_PATH_BUFFER];
    std::memset(result, 'x', sizeof result);
    const std::string c(candidate);
    const int found = c.find("//") != std::string::npos
                          ? db.search_tree(c, result)
                          : db.lookup(FndbDatabase::root_handle, c, result);
    if (found && !std::memchr(result, '\0', sizeof result))
        fault("result without a terminator in the buffer", candidate);
    if (db.handles_in_use() != 1)
        fault("a search kept a handle", candidate);
}

void search_all(FndbDatabase &db)
{
    for (const char *candidate : candidates)
        check(db, candidate);
    // Names from the patched text itself.
    for (std::uint32_t f = 0; f < db.tree().file_name_count() && f < 8; ++f) {
        const std::string name(db.tree().file_name(f));
        check(db, std::string(root_directory) + "//" + name);
        check(db, "//" + name);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Fixture *fixture = make_fixture();
    // Patches: a 16-bit offset (little-endian, modulo the file's size), a
    // length byte, then that many bytes.  A first byte of 0xff cuts the file
    // at the offset that follows instead.
    std::string image = fixture->image;
    std::size_t at = 0;
    if (size >= 3 && data[0] == 0xff) {
        image.resize((data[1] | (data[2] << 8)) % (image.size() + 1));
        at = 3;
    }
    while (at + 3 <= size && !image.empty()) {
        std::size_t offset = (data[at] | (data[at + 1] << 8)) % image.size();
        std::size_t length = data[at + 2];
        at += 3;
        for (; length > 0 && at < size && offset < image.size(); --length)
            image[offset++] = static_cast<char>(data[at++]);
    }
    // A block of exactly the file's size (a string would have room behind).
    std::shared_ptr<char[]> block(new char[image.size()]);
    std::memcpy(block.get(), image.data(), image.size());
    const std::string_view file(block.get(), image.size());
    const std::string_view text(tree_text);
    const auto reader_of = [](std::string_view bytes) {
        return [bytes](std::uint64_t offset, void *buffer, std::size_t size) {
            if (offset > bytes.size() || size > bytes.size() - offset)
                return false;
            std::memcpy(buffer, bytes.data() + offset, size);
            return true;
        };
    };
    for (const bool reads : {false, true}) {
        const char *why = nullptr;
        auto mapped = reads ? use_index_image(file, text, block, fixture->source, root_directory, why,
                                              reader_of(file), reader_of(text), FileReading::always)
                            : use_index_image(file, text, block, fixture->source, root_directory, why);
        if (!mapped)
            return 0;
        FndbDatabase db(std::move(mapped->tree), std::move(mapped->index));
        search_all(db);
    }
    return 0;
}
