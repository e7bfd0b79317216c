/*
 * Checks the text and number conversions of VectorText against exact strings and values. Fixed
 * examples cover placeholders, separators and matrix layout; the numbers are then compared with
 * FormatString's "%1.5f" over chosen edge values and a repeatable pseudo-random sweep. Matrix
 * texts are rebuilt from such single numbers, which tests the joining apart from the layout
 * examples. The last tests cover the transpose and ConvertToFloat, whose result depends on the
 * source type.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "foundation/StringHelpers.h"
#include "navigation/NavigationBase.h"
#include "navigation/VectorText.h"

namespace {

struct TextCase {
    const char* name;
    std::string actual;
    std::string expected;
};

// Equal to its own transpose, so the identity case pins down tabs and line breaks but cannot tell
// rows from columns; the counting matrix does that.
Matrix4d IdentityMatrix4d() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

TEST(VectorText, FormatsEveryExample) {
    const Matrix4f counting = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // Placeholders are replaced by name and not by position: "%z %y %x" with 65535, 0, 1 gives "1
    // 0 65535", and a repeated %x is filled twice. The format string comes first in some functions
    // and last in others.
    const std::vector<TextCase> cases = {
        {"point text", FormatPointText(1, 2.5, -3), "1.00000\\2.50000\\-3.00000"},
        {"integer triple", FormatVector3i(12, -3, 0, "(%x, %y, %z)"), "(12, -3, 0)"},
        {"float triple", FormatVector3f(1, 2.5f, -3, "(%x, %y, %z)"), "(1.00000, 2.50000, -3.00000)"},
        {"float zeros", FormatVector3f(0, 0, 0, "(%x, %y, %z)"), "(0.00000, 0.00000, 0.00000)"},
        {"float nearest 0.1", FormatVector3f(0.1f, 0.1f, 0.1f, "%x"), "0.10000"},
        {"no placeholders", FormatVector3d("plain text", 1, 2, 3), "plain text"},
        {"x twice", FormatVector3d("%x/%x %z", 1, 2, 3), "1.00000/1.00000 3.00000"},
        {"double triple", FormatVector3d("<%z|%y|%x>", 1, 2, 3), "<3.00000|2.00000|1.00000>"},
        {"four values", FormatVector4d("(%x, %y, %z, %w)", 1, -2, 0.5, 1e3),
         "(1.00000, -2.00000, 0.50000, 1000.00000)"},
        {"identity matrix", MatrixToString(IdentityMatrix4d()),
         "[1.00000\t0.00000\t0.00000\t0.00000\t\n0.00000\t1.00000\t0.00000\t0.00000\t\n"
         "0.00000\t0.00000\t1.00000\t0.00000\t\n0.00000\t0.00000\t0.00000\t1.00000]"},
        {"matrix with separator", FormatMatrix4f(", ", false, counting),
         "[0.00000, 1.00000, 2.00000, 3.00000, 4.00000, 5.00000, 6.00000, 7.00000, 8.00000, 9.00000, 10.00000, "
         "11.00000, 12.00000, 13.00000, 14.00000, 15.00000]"},
        {"matrix with line breaks", FormatMatrix4f(" ", true, counting),
         "[0.00000 1.00000 2.00000 3.00000 \n4.00000 5.00000 6.00000 7.00000 \n8.00000 9.00000 10.00000 11.00000 \n"
         "12.00000 13.00000 14.00000 15.00000]"},
        {"colour", FormatColorHex(0xFF, 0x00, 0x80, 0xFF), "FF0080FF"},
        {"size triple", FormatVector3us("(%x, %y, %z)", 512, 512, 90), "(512, 512, 90)"},
        {"size largest", FormatVector3us("%z %y %x", 65535, 0, 1), "1 0 65535"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
}

// The numbers of every vector and matrix text are printf's "%1.5f" to the byte: rounding ties
// to even, the sign of values that round to zero, subnormals, and values a float cannot hold.
TEST(VectorText, FivePlacesAreExactlyPrintfs) {
    // Values with an f suffix are rounded to float before they widen to double: floats near 100000
    // are 1/128 apart, so -99999.99999f is really -100000. The pair around 5e-6 straddles the
    // rounding point, giving 0.00000 and 0.00001, and -1e-6f has to keep its sign as -0.00000.
    const double edges[] = {0.0,
                            -0.0,
                            0.015625, // 2^-6: a tie at the fifth place, to even (down)
                            -0.015625,
                            0.046875, // a tie, to even (up)
                            1.0 / 131072,
                            3.0 / 131072,
                            1e-6f,
                            -1e-6f,
                            4.9999e-6f,
                            5.0001e-6f,
                            0.5f,
                            1,
                            -1,
                            123456.789f,
                            -99999.99999f,
                            16777216.0,
                            8.5e11f,
                            -9.99e11f,
                            1e12f,
                            3.4e38f,
                            std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::min(),
                            0.1, // no float holds it
                            1e300,
                            std::numeric_limits<double>::quiet_NaN(),
                            -std::numeric_limits<double>::infinity()};
    for (double value : edges)
        EXPECT_EQ(FormatFivePlaces(value), FormatString("%1.5f", value)) << value;
    // Every exponent a tracked pose can have, with random mantissas and signs.
    uint32_t state = 12345;
    // A linear congruential generator with a fixed seed. Unsigned arithmetic wraps modulo 2^32 by
    // definition, so each run tries the same values and a failure can be repeated.
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int i = 0; i < 200000; ++i) {
        const uint32_t exponent = 60 + next() % 110; // 2^-67 ... 2^42
        // The mask keeps the sign bit and the 23 mantissa bits and clears the 8 exponent bits,
        // which the chosen exponent then fills. At 60 to 169 it is never 0 or 255, so this loop
        // yields no subnormal, infinity or NaN.
        const uint32_t bits = (next() & 0x807FFFFFu) | (exponent << 23);
        float value;
        static_assert(sizeof value == sizeof bits);
        std::memcpy(&value, &bits, sizeof value);
        ASSERT_EQ(FormatFivePlaces(value), FormatString("%1.5f", static_cast<double>(value))) << bits;
    }
}

// A matrix text is its numbers' printf texts joined, whichever way each number is written (the
// largest floats and NaN go through printf) and however long the separator.
TEST(VectorText, MatrixNumbersAreJoinedPrintfs) {
    const float largest = std::numeric_limits<float>::max();
    const Matrix4f mixed = {-largest,
                            1.5f,
                            std::numeric_limits<float>::quiet_NaN(),
                            -0.0f,
                            3.4e38f,
                            1e-7f,
                            123456.789f,
                            -1e11f,
                            largest,
                            2,
                            3,
                            4,
                            -largest,
                            6,
                            7,
                            8};
    // The 100-character separator puts 1500 separator characters into one text, and the largest
    // floats have 39 digits before the point, so room reckoned for ordinary numbers would not do.
    for (const std::string& separator : {std::string("\t"), std::string(", "), std::string(100, ';')}) {
        for (bool lineBreaks : {false, true}) {
            std::string expected = "[";
            for (int k = 0; k < 16; ++k) {
                expected += FormatString("%1.5f", static_cast<double>(mixed[k]));
                if (k != 15)
                    expected += separator;
                // The break follows the separator instead of replacing it, so the first three rows
                // end in both; after k = 15 there is neither.
                if (lineBreaks && (k == 3 || k == 7 || k == 11))
                    expected += "\n";
            }
            EXPECT_EQ(FormatMatrix4f(separator, lineBreaks, mixed), expected + "]") << separator.size();
        }
    }
}

TEST(VectorText, TransposeMovesRowsToColumns) {
    const Matrix4f counting = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const Matrix4f transposed = TransposeMatrix4f(counting);
    // For i = 0 and j = 1, the value 1 at index 1 has to turn up at index 4.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(transposed[4 * j + i], counting[4 * i + j]);
    EXPECT_EQ(TransposeMatrix4f(transposed), counting);
}

TEST(VectorText, ConvertToFloatFollowsEachSourceType) {
    float out[3] = {};
    const int8_t signedBytes[] = {-1, 127, -128};
    EXPECT_TRUE(ConvertToFloat(signedBytes, 3, out));
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[2], -128.0f);
    const uint8_t bytes[] = {0xFF, 0, 7};
    ConvertToFloat(bytes, 3, out);
    EXPECT_EQ(out[0], 255.0f);
    const int16_t shorts[] = {-32768, 1, 32767};
    ConvertToFloat(shorts, 3, out);
    EXPECT_EQ(out[0], -32768.0f);
    const uint16_t unsignedShorts[] = {65535, 0, 3};
    ConvertToFloat(unsignedShorts, 3, out);
    EXPECT_EQ(out[0], 65535.0f);
    // 16777217 is 2^24 + 1, one bit more than a float's significand holds. It lies midway between
    // 16777216 and 16777218 and rounds to the even one.
    const int32_t ints[] = {16777217, -5, 0};
    ConvertToFloat(ints, 3, out);
    EXPECT_EQ(out[0], 16777216.0f); // nearest float
    EXPECT_EQ(out[1], -5.0f);
    const uint32_t unsignedInts[] = {4294967295u, 1, 0};
    ConvertToFloat(unsignedInts, 3, out);
    EXPECT_EQ(out[0], 4294967296.0f);
    // A float source is cut to its integer part toward zero: -2.7 gives -2, where both rounding
    // and floor would give -3.
    const float floats[] = {2.7f, -2.7f, 0.4f};
    ConvertToFloat(floats, 3, out);
    EXPECT_EQ(out[0], 2.0f);
    EXPECT_EQ(out[1], -2.0f);
    EXPECT_EQ(out[2], 0.0f);
}

TEST(VectorText, ConvertToFloatKeepsValuesBeyondTheIntegerRange) {
    // Cutting the fraction by way of an integer type cannot serve here: 1e30 is beyond 64 bits,
    // and converting such a value, an infinity or a NaN to an integer is undefined in C++. They
    // have to come back as they are.
    const float floats[] = {1e30f, -1e30f, std::numeric_limits<float>::infinity()};
    float out[3] = {};
    ConvertToFloat(floats, 3, out);
    EXPECT_EQ(out[0], 1e30f);
    EXPECT_EQ(out[1], -1e30f);
    EXPECT_TRUE(std::isinf(out[2]));
    const float notANumber[] = {std::numeric_limits<float>::quiet_NaN()};
    ConvertToFloat(notANumber, 1, out);
    EXPECT_TRUE(std::isnan(out[0]));
}

} // namespace
