#pragma once
// Comparison of doubles by the one rule that "Which NaN" in docs/guarantees.md states: no tolerance
// ever, every value bit for bit (the sign of a zero included), except a NaN that a formula
// computes, which any NaN matches. EXPECT_SAME_BITS holds a value to all its 64 bits: what a block
// only moves or must leave alone, and every result that is not a NaN. EXPECT_SAME_RESULT is for a
// computed value: the same, but where a NaN is expected (computedNan) any NaN passes.

#include <gtest/gtest.h>
#include <jni.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

inline std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }
inline double fromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// NaNs with payloads, to show that a value is moved bit for bit and never computed with.
inline const double quietNanPayload = fromBits(0x7ff80000c0ffee42);
inline const double signalingNanPayload = fromBits(0xfff0000000000bad);
// What a formula gives where IEEE 754 makes a NaN: EXPECT_SAME_RESULT accepts any NaN for it.
inline const double computedNan = std::numeric_limits<double>::quiet_NaN();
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

inline bool sameResult(double actual, double expected)
{
    return bitsOf(actual) == bitsOf(expected) || (std::isnan(actual) && std::isnan(expected));
}

inline ::testing::AssertionResult sameResult(const char* actualText, const char* expectedText,
                                             double actual, double expected)
{
    if (sameResult(actual, expected)) return ::testing::AssertionSuccess();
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
#define EXPECT_SAME_RESULT(actual, expected) EXPECT_PRED_FORMAT2(sameResult, actual, expected)
