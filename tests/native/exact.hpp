#pragma once
// Bit-for-bit comparison of doubles. The blocks' results are defined to the last bit, and the
// sign of a zero and the payload of a NaN are part of that, so no tolerance is ever used.

#include <gtest/gtest.h>
#include <jni.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

inline std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }
inline double fromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// NaNs with payloads, to show that a value is moved bit for bit and never computed with.
inline const double quietNanPayload = fromBits(0x7ff80000c0ffee42);
inline const double signalingNanPayload = fromBits(0xfff0000000000bad);
// What the tests put into array elements that a call must not write.
inline const double untouched = fromBits(0x7ff8dead0000beef);
inline constexpr jint untouchedInt = 0x5a5a5a5a;

inline std::string show(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a [%016llx]", value,
                  static_cast<unsigned long long>(bitsOf(value)));
    return text;
}

inline ::testing::AssertionResult sameBits(const char* actualText, const char* expectedText,
                                           double actual, double expected)
{
    if (bitsOf(actual) == bitsOf(expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actualText << " is " << show(actual) << ", expected "
                                         << expectedText << " = " << show(expected);
}

namespace exact_detail {

inline std::string text(double value) { return show(value); }
inline std::string text(jint value) { return std::to_string(value); }
inline bool same(double a, double b) { return bitsOf(a) == bitsOf(b); }
inline bool same(jint a, jint b) { return a == b; }

// Appends to `out` every element where `actual` and `expected` differ.
template <class T>
void describeDifferences(std::ostringstream& out, const std::string& name, const std::vector<T>& actual,
                         const std::vector<T>& expected)
{
    if (actual.size() != expected.size()) {
        out << "\n  " << name << " has " << actual.size() << " elements, expected " << expected.size();
        return;
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (!same(actual[i], expected[i])) {
            out << "\n  " << name << "[" << i << "] is " << text(actual[i]) << ", expected "
                << text(expected[i]);
        }
    }
}

}  // namespace exact_detail

inline ::testing::AssertionResult sameBits(const char* actualText, const char* expectedText,
                                           const std::vector<double>& actual,
                                           const std::vector<double>& expected)
{
    std::ostringstream differences;
    exact_detail::describeDifferences(differences, actualText, actual, expected);
    if (differences.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actualText << " differs from " << expectedText
                                         << differences.str();
}

#define EXPECT_SAME_BITS(actual, expected) EXPECT_PRED_FORMAT2(sameBits, actual, expected)
