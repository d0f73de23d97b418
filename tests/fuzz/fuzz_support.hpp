#pragma once
// What the fuzz targets share: a reader that turns libFuzzer's bytes into values, the edge
// values of doubles and ints that the readers prefer, arrays fenced by guard zones, and the
// way a target reports a broken property (a message, then abort, which libFuzzer records as
// a crash together with the input).

#include <jni.h>

#include <sanitizer/asan_interface.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace fuzz {

[[noreturn]] inline void fail(const char* what, const char* detail = "")
{
    std::fprintf(stderr, "\nFUZZ PROPERTY BROKEN: %s %s\n", what, detail);
    std::abort();
}

inline std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }
inline double fromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// Doubles a selector byte below specialDoubles.size() picks; any other selector is followed by
// eight raw bytes. NaNs carry payloads and both signs, so a value moved anywhere but bit for
// bit shows.
inline const std::array<double, 24> specialDoubles = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.5,
    0.1,
    2.0,
    20.0,
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
    fromBits(0x7ff80000c0ffee42),  // quiet NaN with a payload
    fromBits(0xfff0000000000badULL),  // signalling NaN with a payload, sign set
    fromBits(0x7ff0000000000001ULL),  // smallest signalling NaN
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(),
    fromBits(0x000fffffffffffffULL),  // largest subnormal
    std::numeric_limits<double>::min(),
    std::numeric_limits<double>::max(),
    -std::numeric_limits<double>::max(),
    1e-300,
    1e300,
    1000.0,
    -7.25,
};

// Ints a selector byte below specialInts.size() picks; any other selector is followed by four
// raw bytes.
inline constexpr std::array<jint, 12> specialInts = {
    0, 1, 2, -1, -2, 3, 4, 7,
    std::numeric_limits<jint>::min(),
    std::numeric_limits<jint>::max(),
    std::numeric_limits<jint>::min() + 1,
    std::numeric_limits<jint>::max() - 1,
};

// Reads the input front to back; past its end every read gives zero bytes, so every input,
// however short, describes a complete run.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
    bool done() const { return position_ >= size_; }

    std::uint64_t raw(int bytes)
    {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= std::uint64_t{byte()} << (8 * i);
        return value;
    }

    double real()
    {
        const std::uint8_t selector = byte();
        if (selector < specialDoubles.size()) return specialDoubles[selector];
        return fromBits(raw(8));
    }

    jint integer()
    {
        const std::uint8_t selector = byte();
        if (selector < specialInts.size()) return specialInts[selector];
        return static_cast<jint>(static_cast<std::uint32_t>(raw(4)));
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

inline bool sameBits(double a, double b) { return bitsOf(a) == bitsOf(b); }

template <class T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// `count` elements in one heap block between two guard zones. The guards hold a canary pattern
// and are poisoned, so AddressSanitizer reports any read or write of them at once; the canary
// also catches a write when the target is built without it. `offsetBytes` (0 or 4, for int
// arrays) moves the elements within the 8-byte granules of AddressSanitizer's shadow, so that
// poisonElement can fence off a single int that ends a granule.
template <class T>
class Guarded {
public:
    static constexpr std::size_t guardBytes = 64;
    static constexpr unsigned char canary = 0xa5;

    Guarded(const std::vector<T>& values, std::size_t offsetBytes = 0)
        : count_(values.size()), offset_(guardBytes + offsetBytes),
          total_(offset_ + count_ * sizeof(T) + guardBytes),
          block_(static_cast<unsigned char*>(std::malloc(total_)))
    {
        if (block_ == nullptr) fail("out of memory");
        std::memset(block_, canary, total_);
        if (count_ > 0) std::memcpy(block_ + offset_, values.data(), count_ * sizeof(T));
        poisonGuards();
    }
    ~Guarded()
    {
        ASAN_UNPOISON_MEMORY_REGION(block_, total_);
        std::free(block_);
    }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    T* data() { return reinterpret_cast<T*>(block_ + offset_); }

    // Fences off element i, which the code under test must not touch: any double, or an int
    // that ends an 8-byte granule (see offsetBytes).
    void poisonElement(std::size_t i) { ASAN_POISON_MEMORY_REGION(data() + i, sizeof(T)); }

    // The elements now, after checking that nothing was written outside them.
    std::vector<T> contents(const char* name)
    {
        ASAN_UNPOISON_MEMORY_REGION(block_, total_);
        for (std::size_t i = 0; i < total_; ++i) {
            const bool inside = i >= offset_ && i < offset_ + count_ * sizeof(T);
            if (!inside && block_[i] != canary) fail("a guard zone was written next to", name);
        }
        std::vector<T> values(count_);
        if (count_ > 0) std::memcpy(values.data(), block_ + offset_, count_ * sizeof(T));
        poisonGuards();
        return values;
    }

private:
    void poisonGuards()
    {
        ASAN_POISON_MEMORY_REGION(block_, offset_);
        ASAN_POISON_MEMORY_REGION(block_ + offset_ + count_ * sizeof(T), total_ - offset_ - count_ * sizeof(T));
    }

    std::size_t count_;
    std::size_t offset_;
    std::size_t total_;
    unsigned char* block_;
};

}  // namespace fuzz
