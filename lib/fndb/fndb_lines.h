// fndb_lines.h - the line feeds of the database's text, found a 64-byte
// block at a time.
//
// Lines are a dozen bytes on average, so a search per line (a call of
// memchr) costs more in calls than in looking.  A block's line feeds are
// found at once as a mask, and handed out one by one from it.
#ifndef ORLITH_FNDB_LINES_H
#define ORLITH_FNDB_LINES_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orlith::fndb {

constexpr std::size_t feed_block_size = 64;

// Bit I of the result is set when BLOCK[I] is a line feed, for the 64 bytes
// at BLOCK.
inline std::uint64_t line_feeds_in(const char *block)
{
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi8('\n');
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < feed_block_size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + i));
        const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feed)));
        mask |= std::uint64_t{bits} << i;
    }
    return mask;
#else
    // A machine word at a time: a byte of X is zero exactly when neither
    // its high bit nor its low seven bits are set.
    constexpr std::uint64_t ones = 0x0101010101010101ull, low7 = 0x7f7f7f7f7f7f7f7full;
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < feed_block_size; i += 8) {
        std::uint64_t word = 0;
        for (std::size_t k = 0; k < 8; ++k) // little-endian order whatever the machine's
            word |= std::uint64_t{static_cast<unsigned char>(block[i + k])} << (8 * k);
        const std::uint64_t x = word ^ (ones * '\n');
        std::uint64_t zero = (~(((x & low7) + low7) | x) & ~low7) >> 7; // bit 0 of each byte
        // Gather bit 0 of the eight bytes into the low eight bits.
        zero |= zero >> 7;
        zero |= zero >> 14;
        zero |= zero >> 28;
        mask |= (zero & 0xff) << i;
    }
    return mask;
#endif
}

// The set bits of X.  std::popcount is a library call on machines whose
// baseline lacks the instruction; this is a dozen instructions inline.
inline std::uint32_t set_bits_in(std::uint64_t x)
{
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return static_cast<std::uint32_t>((x * 0x0101010101010101ull) >> 56);
}

// Whether MASK, which has a bit set, has more than LONGEST clear bits
// between two set ones: a line longer than LONGEST between two line feeds.
template <std::size_t Longest>
bool long_gap_in(std::uint64_t mask)
{
    if constexpr (Longest >= feed_block_size - 2) {
        return false;
    } else {
        const std::uint64_t lowest = mask & (~mask + 1);
        const std::uint64_t highest = std::uint64_t{1} << (63 - std::countl_zero(mask));
        // The clear bits from the lowest set bit to the highest.
        std::uint64_t runs = ~mask & ~(lowest - 1) & (highest - 1);
        // Bit I stays set while a run of 2, 4, ... 32 clear bits of MASK
        // begins at I, and at last one of LONGEST + 1.
        static_assert(Longest + 1 > 32);
        runs &= runs >> 1;
        runs &= runs >> 2;
        runs &= runs >> 4;
        runs &= runs >> 8;
        runs &= runs >> 16;
        runs &= runs >> (Longest + 1 - 32);
        return runs != 0;
    }
}

// The line feeds of the block at AT of a text of SIZE bytes.  The last
// block, which the text may not fill, is read from a copy: bytes past the
// text are no line feeds.
inline std::uint64_t line_feeds_at(const char *data, std::size_t size, std::size_t at)
{
    if (size - at >= feed_block_size)
        return line_feeds_in(data + at);
    char last[feed_block_size] = {};
    std::memcpy(last, data + at, size - at);
    return line_feeds_in(last);
}

// Calls EACH(start) for each line of the text of SIZE bytes at DATA that
// begins in [FROM, TO) and holds LENGTH bytes before its line feed, or
// LENGTH and a carriage return, in order, until EACH returns false; false
// when it did.  FROM begins a line after a line feed; LENGTH is at most
// feed_block_size - 3.  The line feeds of a block say at once which lines
// have the length: a feed at I and one at I + LENGTH + 1 (or + 2).  Such a
// "line" may hold further line feeds between the two; EACH compares it
// with a name that holds none.
template <class Each>
bool for_each_line_of_length(const char *data, std::size_t size, std::size_t from, std::size_t to,
                             std::size_t length, Each &&each)
{
    if (from == 0 || from >= to || to > size)
        return true; // no line of the text begins there after a line feed
    const std::size_t first_feed = from - 1;
    std::size_t block = first_feed - first_feed % feed_block_size;
    std::uint64_t current = line_feeds_at(data, size, block) & (~std::uint64_t{0} << (first_feed - block));
    const std::size_t plain = length + 1, with_return = length + 2;
    while (block < to) {
        const std::size_t following = block + feed_block_size;
        const std::uint64_t next = following < size ? line_feeds_at(data, size, following) : 0;
        const std::uint64_t ends = ((current >> plain) | (next << (feed_block_size - plain))) |
                                   ((current >> with_return) | (next << (feed_block_size - with_return)));
        for (std::uint64_t starts = current & ends; starts != 0; starts &= starts - 1) {
            const std::size_t start = block + static_cast<std::size_t>(std::countr_zero(starts)) + 1;
            if (start >= to)
                return true;
            // A feed follows at one of the two places; the line is LENGTH
            // bytes when it is the first, or when a return precedes the second.
            if (data[start + length] == '\n' || data[start + length] == '\r')
                if (!each(start))
                    return false;
        }
        current = next;
        block = following;
    }
    return true;
}

// The line feeds of a text from a place in it on, in order.
class LineFeeds {
public:
    LineFeeds(const char *data, std::size_t size, std::size_t from)
        : data_(data), size_(size), block_(from - from % feed_block_size)
    {
        if (block_ < size_)
            feeds_ = feeds_at(block_) & (~std::uint64_t{0} << (from - block_));
    }

    // The next line feed before LIMIT (at most the text's size), or LIMIT
    // when none lies before it.
    std::size_t next(std::size_t limit)
    {
        while (feeds_ == 0) {
            block_ += feed_block_size;
            if (block_ >= limit)
                return limit;
            feeds_ = feeds_at(block_);
        }
        const std::size_t feed = block_ + static_cast<std::size_t>(std::countr_zero(feeds_));
        if (feed >= limit)
            return limit;
        feeds_ &= feeds_ - 1;
        return feed;
    }

    // Passes over the next COUNT line feeds (COUNT at least 1) when every
    // line they end, the first beginning at FROM, holds at most Longest
    // bytes before its line feed, and sets END one past the last of them:
    // a block at a time, counting its line feeds at once.  False, with
    // nothing passed, when a line is longer or the text ends first; the
    // caller then goes line by line to tell which rule the text breaks.
    template <std::size_t Longest>
    bool skip_short_lines(std::size_t from, std::uint32_t count, std::size_t &end)
    {
        std::size_t block = block_;
        std::uint64_t feeds = feeds_;
        std::size_t line_start = from;
        std::uint32_t left = count;
        for (;;) {
            if (feeds != 0) {
                if (block + static_cast<std::size_t>(std::countr_zero(feeds)) - line_start > Longest)
                    return false;
                const std::uint32_t in_block = set_bits_in(feeds);
                const std::uint64_t passed = in_block > left ? lowest_set(feeds, left) : feeds;
                if (long_gap_in<Longest>(passed))
                    return false;
                const std::size_t last = block + 63 - static_cast<std::size_t>(std::countl_zero(passed));
                if (in_block >= left) {
                    block_ = block;
                    feeds_ = feeds & ~passed;
                    end = last + 1;
                    return true;
                }
                left -= in_block;
                line_start = last + 1;
            }
            block += feed_block_size;
            if (block >= size_ || block - line_start > Longest)
                return false;
            feeds = feeds_at(block);
        }
    }

private:
    // The COUNT lowest set bits of BITS, which has more.
    static std::uint64_t lowest_set(std::uint64_t bits, std::uint32_t count)
    {
        std::uint64_t rest = bits;
        for (std::uint32_t i = 0; i < count; ++i)
            rest &= rest - 1;
        return bits ^ rest;
    }

    std::uint64_t feeds_at(std::size_t at) const { return line_feeds_at(data_, size_, at); }

    const char *data_;
    std::size_t size_;
    std::size_t block_;       // the block whose line feeds FEEDS_ holds
    std::uint64_t feeds_ = 0; // those not handed out yet
};

} // namespace orlith::fndb

#endif // ORLITH_FNDB_LINES_H
