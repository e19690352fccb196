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

private:
    // The last block, which the text may not fill, is read from a copy:
    // bytes past the text are no line feeds.
    std::uint64_t feeds_at(std::size_t at) const
    {
        if (size_ - at >= feed_block_size)
            return line_feeds_in(data_ + at);
        char last[feed_block_size] = {};
        std::memcpy(last, data_ + at, size_ - at);
        return line_feeds_in(last);
    }

    const char *data_;
    std::size_t size_;
    std::size_t block_;       // the block whose line feeds FEEDS_ holds
    std::uint64_t feeds_ = 0; // those not handed out yet
};

} // namespace orlith::fndb

#endif // ORLITH_FNDB_LINES_H
