// The hand-written JSON of the trace, the analytics log and the preference file: what a reader
// gets back, and the exact text, which trace readers and players' files already depend on.
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/core/json_text.h"

namespace {

using snow::append_json_number;
using snow::append_json_string;

struct TextCase {
    std::string in;
    std::string out;  // without the quotes
    bool utf8;        // whether `in` is valid UTF-8 as it is
};

const std::vector<TextCase>& text_cases() {
    static const std::vector<TextCase> cases = {
        {"", "", true},
        {"plain words, digits 0123 and ~!@#$%^&*()", "plain words, digits 0123 and ~!@#$%^&*()",
         true},
        {"quote\" back\\slash", "quote\\\" back\\\\slash", true},
        {"new\nline\ttab\rreturn", "new\\nline\\ttab\\rreturn", true},
        // Only these three controls have short forms here; the rest are \u00XX.
        {"bell\x07 bs\b ff\f esc\x1b us\x1f",
         "bell\\u0007 bs\\u0008 ff\\u000c esc\\u001b us\\u001f", true},
        {std::string("nul\0inside", 10), "nul\\u0000inside", true},
        {"del\x7f", "del\x7f", true},  // JSON needs no escape for DEL
        {"sn\xc3\xb8 \xe9\x9b\xaa \xf0\x9f\x9a\x9a", "sn\xc3\xb8 \xe9\x9b\xaa \xf0\x9f\x9a\x9a",
         true},  // o-slash, a CJK character, an emoji
        {"edges \xc2\x80 \xdf\xbf \xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 \xf0\x90\x80\x80 "
         "\xf4\x8f\xbf\xbf",
         "edges \xc2\x80 \xdf\xbf \xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 \xf0\x90\x80\x80 "
         "\xf4\x8f\xbf\xbf",
         true},
        // Each byte that does not start a character costs one replacement.
        {"\xff\xfe", "\\ufffd\\ufffd", false},
        {"over\xc0\xaflong", "over\\ufffd\\ufffdlong", false},
        {"over\xe0\x9f\xbf", "over\\ufffd\\ufffd\\ufffd", false},
        {"surrogate \xed\xa0\x80", "surrogate \\ufffd\\ufffd\\ufffd", false},
        {"cut \xe2\x82", "cut \\ufffd\\ufffd", false},
        {"cut \xf0\x9f\x9a", "cut \\ufffd\\ufffd\\ufffd", false},
        {"lone \x80 continuation", "lone \\ufffd continuation", false},
        {"past max \xf4\x90\x80\x80", "past max \\ufffd\\ufffd\\ufffd\\ufffd", false},
        {"\xf5\x80\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd", false},
        {"a lead byte, then ascii \xc3z", "a lead byte, then ascii \\ufffdz", false},
        {"\xe9\x9b\xaa\xff\"\x01", "\xe9\x9b\xaa\\ufffd\\\"\\u0001", false},
    };
    return cases;
}

TEST(JsonText, StringsAreEscapedExactlyAndReadBack) {
    for (const auto& c : text_cases()) {
        const std::string label = testing::PrintToString(c.in);
        std::string out = "x";  // appends, never replaces
        append_json_string(out, c.in);
        EXPECT_EQ(out, "x\"" + c.out + "\"") << label;

        // Valid JSON whatever went in, and the same text back when it was UTF-8.
        const auto parsed = nlohmann::json::parse(out.substr(1), nullptr, false);
        ASSERT_TRUE(parsed.is_string()) << label;
        if (c.utf8) {
            EXPECT_EQ(parsed.get<std::string>(), c.in) << label;
        }
    }
}

TEST(JsonText, Utf8IsCheckedStrictly) {
    for (const auto& c : text_cases()) {
        EXPECT_EQ(snow::valid_utf8(c.in), c.utf8) << testing::PrintToString(c.in);
    }
    struct Case {
        std::string s;
        std::size_t length;
    };
    const std::vector<Case> first = {
        {"", 0},     {"a", 1},    {"\xc3\xb8x", 2}, {"\xe9\x9b\xaa", 3}, {"\xf0\x9f\x9a\x9a", 4},
        {"\xc3", 0}, {"\x80", 0}, {"\xc1\xbf", 0},  {"\xed\xa0\x80", 0}, {"\xf4\x90\x80\x80", 0},
    };
    for (const auto& c : first) {
        EXPECT_EQ(snow::utf8_length(c.s), c.length) << testing::PrintToString(c.s);
    }
}

TEST(JsonText, NumbersAreShortestAndNullWhenNotFinite) {
    struct Case {
        double d;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, "0"},
        {-0.0, "-0"},
        {3, "3"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e300, "1e+300"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
    };
    for (const auto& c : cases) {
        std::string out;
        append_json_number(out, c.d);
        EXPECT_EQ(out, c.text) << c.d;
    }
}

}  // namespace
