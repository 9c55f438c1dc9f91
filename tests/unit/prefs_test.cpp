/*
 * Checks the preference store, the text format it saves in and the lock on the data directory. The
 * format tests need no disk: they hand text to parse_prefs() or values to serialize_prefs() and
 * compare the results bit for bit. The store tests open a PrefsStore on a temporary directory, and
 * several open a second one there to stand for a restart. A store loads its files when
 * constructed, hands changes over on tick() or flush() and saves what is left in its destructor.
 * So files to recover from must be in place before the store is made, and a test reading back its
 * own writes first calls flush_and_wait() or ends the store's scope.
 */
#include "platform/core/prefs.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include "child_process.h"
#include "temp_dir.h"

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/data_dir.h"
#include "platform/core/log.h"

namespace snow {
namespace {

namespace fs = std::filesystem;
using Values = std::map<std::string, PrefValue, std::less<>>;

using test::TempDir;

// Binary mode keeps the bytes as they are, which the byte-for-byte comparisons need. A file that
// cannot be opened reads as an empty string, not as an error.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces whatever the file held. The stream is a temporary that closes at the end of the
// statement, so the text is in the file before a store is opened on it.
void write_text(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Looks at the directory itself, not below it. The order of the result is whatever the file system
// gives, so callers must count or sort and not rely on positions.
std::vector<fs::path> files_starting_with(const fs::path& dir, std::string_view prefix) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path());
    }
    return out;
}

// The entries are spliced in unchecked, so a test can pass broken ones. The part before them is 50
// bytes long, which helps when working out the byte positions in expected errors.
std::string prefs_file(std::string_view entries) {
    return R"({"format":"snowhaul-prefs","version":1,"entries":[)" + std::string(entries) + "]}";
}

std::uint32_t bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

// Equal type and equal bits: NaN payloads and the sign of zero count.
bool identical(const PrefValue& a, const PrefValue& b) {
    // Must come first: past this line both hold the same alternative, so the std::get calls on b
    // cannot throw. Index 0 is the int and index 1 the float.
    if (a.index() != b.index()) return false;
    if (std::holds_alternative<std::int32_t>(a)) return std::get<0>(a) == std::get<0>(b);
    return bits(std::get<1>(a)) == bits(std::get<1>(b));
}

// Failure text for identical(). The bits are printed beside the number because two NaNs, or two
// floats that round to the same few digits, would otherwise look alike in the message.
std::string show(const PrefValue& v) {
    std::ostringstream out;
    if (std::holds_alternative<std::int32_t>(v)) {
        out << "int " << std::get<0>(v);
    } else {
        out << "float " << std::get<1>(v) << " bits " << std::hex << bits(std::get<1>(v));
    }
    return out.str();
}

// --- reading and writing values ---------------------------------------------------------------

TEST(Prefs, ReadsFallBackOnAbsentKeysAndOnTheOtherType) {
    // The order of these three matters in every test that has them: the store is destroyed first,
    // while the log it reports to and the directory its destructor saves into still exist.
    TempDir dir;
    Log log;
    PrefsStore store(dir.path(), log);
    // Reading with a fallback does not create the key: find() below still comes back empty.
    EXPECT_EQ(store.get_int("coins", 7), 7);
    EXPECT_EQ(store.get_float("Music", 0.25f), 0.25f);
    EXPECT_FALSE(store.find("coins"));

    store.set_int("coins", 300);
    EXPECT_EQ(store.get_int("coins", 7), 300);
    // Nothing is converted between types. The stored int 300 is not read as 300.0f; the float read
    // gets its fallback, just as for an absent key.
    EXPECT_EQ(store.get_float("coins", 0.25f), 0.25f);

    store.set_float("coins", 1.5f);  // a write replaces the type
    EXPECT_EQ(store.get_int("coins", 7), 7);
    EXPECT_EQ(store.get_float("coins"), 1.5f);
    ASSERT_TRUE(store.find("coins"));
    EXPECT_TRUE(identical(*store.find("coins"), PrefValue{1.5f}));

    store.set_int("Music", 1);  // keys are case-sensitive
    EXPECT_FALSE(store.find("music"));
}

// Dirty means that there is something to hand to the writer. The comparison behind it has to be by
// type and bits, as 0.0f, -0.0f and int 0 would pass for equal by value.
TEST(Prefs, OnlyAChangedValueMakesTheStoreDirty) {
    TempDir dir;
    Log log;
    PrefsStore store(dir.path(), log);
    std::vector<std::string> traced;
    // Called from the set functions, not from the writer, so it counts calls: 0.0f, 0.0f again,
    // -0.0f and int 0 make the four expected at the end.
    store.on_write = [&](std::string_view key, const PrefValue&) { traced.emplace_back(key); };

    store.set_float("vol", 0.0f);
    // Without this the store would still be dirty from the first write, and the check after the
    // repeated write would show nothing about the repeat.
    store.flush_and_wait();
    store.set_float("vol", 0.0f);
    EXPECT_FALSE(store.dirty());
    store.set_float("vol", -0.0f);  // different bits
    EXPECT_TRUE(store.dirty());
    store.flush_and_wait();
    store.set_int("vol", 0);  // different type
    EXPECT_TRUE(store.dirty());
    EXPECT_EQ(traced.size(), 4u);  // the trace sees every write, changed or not
}

TEST(Prefs, AwkwardValuesSurviveARestartBitForBit) {
    using L = std::numeric_limits<float>;
    // The keys go from plain ones to control characters, an embedded NUL and broken UTF-8. The NUL
    // key needs its length given (3 + 1 + 6 = 10 bytes), or the string would end at "nul". Keys
    // that are not valid UTF-8 cannot stand in JSON text as they are and are saved as key_hex. As
    // the map's keys are unique, its size is also the number of entries expected back.
    const Values values = {
        {"int min", std::numeric_limits<std::int32_t>::min()},
        {"int max", std::numeric_limits<std::int32_t>::max()},
        {"zero", 0},
        {"minus zero", -0.0f},
        {"plus zero", 0.0f},
        {"denormal", L::denorm_min()},
        {"largest", L::max()},
        {"lowest", L::lowest()},
        {"inf", L::infinity()},
        {"-inf", -L::infinity()},
        {"nan payload", std::bit_cast<float>(0x7fc12345u)},
        {"negative nan", std::bit_cast<float>(0xffc00001u)},
        {"signalling nan", std::bit_cast<float>(0x7f800001u)},
        {"tenth", 0.1f},
        {"third", 1.0f / 3.0f},
        {"Music", 0.8f},
        {"music", 0.3f},
        {"", 5},
        {"quote\"", 1},
        {"back\\slash", 2},
        {"new\nline\ttab\r", 3},
        {"bell\x07 del\x7f", 4},
        {std::string("nul\0inside", 10), 6},
        {"sn\xc3\xb8 \xe9\x9b\xaa \xf0\x9f\x9a\x9a", 7},  // ø, a CJK character, an emoji
        {"\xff\xfe", 8},                                  // not UTF-8 at all
        {"over\xc0\xaflong", 9},                          // overlong '/'
        {"surrogate \xed\xa0\x80", 10},
        {"cut \xe2\x82", 11},
        {"lone \x80 continuation", 12},
        {"past max \xf4\x90\x80\x80", 13},
    };

    TempDir dir;
    {
        // This scope is the first run of the game. There is no flush in it, so the values reach
        // the disk through the store's destructor, and the second store opens the directory after
        // the first has finished with it.
        Log log;
        PrefsStore store(dir.path(), log);
        for (const auto& [key, value] : values) {
            if (auto* i = std::get_if<std::int32_t>(&value)) {
                store.set_int(key, *i);
            } else {
                store.set_float(key, std::get<float>(value));
            }
        }
        // Overwrite one to be sure the restart sees the latest write, not the first.
        store.set_int("zero", 1);
        store.set_int("zero", 0);
    }
    Log log;
    PrefsStore store(dir.path(), log);
    // An empty log means that no entry was skipped and no copy had to be restored, since either
    // would leave a line.
    EXPECT_EQ(log.lines().size(), 0u);
    for (const auto& [key, value] : values) {
        const auto got = store.find(key);
        ASSERT_TRUE(got) << "key " << testing::PrintToString(key);
        EXPECT_TRUE(identical(*got, value)) << "key " << testing::PrintToString(key) << ": wrote "
                                            << show(value) << ", read " << show(*got);
    }

    // The text itself also round-trips, with nothing skipped.
    std::string error;
    // Takes the files and the writer out of the picture: the same values go to text and straight
    // back. No skips and an equal count together mean that no key was dropped or merged with
    // another.
    const auto parsed = parse_prefs(serialize_prefs(values), &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->skipped, 0u);
    EXPECT_EQ(parsed->values.size(), values.size());
}

// --- the parser -------------------------------------------------------------------------------

TEST(PrefsParse, RefusesTextThatIsNotAPrefsFile) {
    // A parser that recurses once per bracket could run out of stack on this. It has to be refused
    // at the first bracket past the limit, the 33rd, hence byte 33 in the expected error.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        std::string text;
        std::string error;  // part of the reason
    };
    // Positions count from 1, after the 50 bytes that come before the entries. In the second case
    // with an error position, "]}" takes bytes 51 and 52, the space 53 and the stray x 54. With
    // \xff in the key, {"key":" ends at byte 58, \xff is 59 and the raw control character 60; in
    // the case after it the bracket following the trailing comma is byte 71. The last text would
    // be a valid file but for its leading spaces, so its size alone gets it refused.
    const std::vector<Case> cases = {
        {"", "byte 1"},
        {"{", "syntax error at byte"},
        {R"({"format":"snowhaul-prefs","version":1,"entries":[]} x)", "syntax error at byte 54"},
        {"{\"format\":\"snowhaul-prefs\",\n\"version\":1,\n\"entries\":[},", "line 3"},
        // Text that is not UTF-8 costs its entry (below), but it does not excuse a syntax error.
        {"{\"format\":\"snowhaul-prefs\",\"version\":1,\"entries\":[{\"key\":\"\xff\x01\",\"int\":"
         "1}]}",
         "syntax error at byte 60"},
        {"{\"format\":\"snowhaul-prefs\",\"version\":1,\"entries\":[{\"key\":\"\xff\",\"int\":1},]"
         "}",
         "syntax error at byte 71"},
        {"{\"format\":\"snowhaul-prefs\xff\",\"version\":1,\"entries\":[]}", "format"},
        {R"({"format":"snowhaul-prefs","version":1,"entries":[{"key":"a","float":NaN}]})",
         "syntax error"},
        {"[]", "top level"},
        {"3", "top level"},
        {R"({"version":1,"entries":[]})", "format"},
        {R"({"format":"other","version":1,"entries":[]})", "format"},
        {R"({"format":"snowhaul-prefs","entries":[]})", "version"},
        {R"({"format":"snowhaul-prefs","version":"1","entries":[]})", "version"},
        {R"({"format":"snowhaul-prefs","version":2,"entries":[]})", "unsupported version 2"},
        {R"({"format":"snowhaul-prefs","version":1})", "entries"},
        {R"({"format":"snowhaul-prefs","version":1,"entries":{}})", "entries"},
        {deep, "nested deeper than 32 levels at byte 33"},
        {std::string(16 << 20, ' ') + prefs_file(""), "16 MiB"},
    };
    for (const auto& c : cases) {
        // Cut short because two of the texts are very long, one of them over 16 MiB, and a failure
        // would print them whole.
        SCOPED_TRACE(c.text.substr(0, 80));
        std::string error;
        EXPECT_FALSE(parse_prefs(c.text, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << "error: " << error;
    }
}

TEST(PrefsParse, NestingIsCountedOutsideStringsOnly) {
    // The top object and the entries array and entry object use three levels.
    auto with_member = [](int depth) {
        // "extra" is a member the parser does not know and would ignore, so its depth is the one
        // thing that can get the file refused. With the three levels around it, 29 brackets reach
        // 32 and pass, and 30 reach 33 and fail.
        return prefs_file(R"({"key":"k","int":1,"extra":)" + std::string(depth, '[') +
                          std::string(depth, ']') + "}");
    };
    std::string error;
    EXPECT_TRUE(parse_prefs(with_member(29), &error)) << error;
    EXPECT_FALSE(parse_prefs(with_member(30), &error));

    const std::string brackets(200, '[');
    const auto parsed = parse_prefs(
        prefs_file(R"({"key":")" + brackets + R"(","int":1},{"key":"\"{{{{\\","int":2})"), &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->values.size(), 2u);
}

TEST(PrefsParse, ABadEntryCostsOnlyItself) {
    struct Case {
        std::string entry;
        std::string reason;
    };
    // Many cases sit just past a limit. 2147483648 and -2147483649 are one beyond the 32-bit
    // range, and 18446744073709551615 still fits 64 bits, so it is reported as out of range; the
    // 23-digit number does not fit and counts as no integer. 3.4028236e38 is just over the largest
    // float, while 3.4028235e38 is accepted in the next test. The bits strings have nine and seven
    // digits, or a letter that is not hex. An unpaired surrogate escape counts as bad UTF-8
    // although the file's own bytes are plain ASCII.
    const std::vector<Case> cases = {
        {R"({"key":"bad","int":"x"})", "not an integer"},
        {R"({"key":"bad","int":1.5})", "not an integer"},
        {R"({"key":"bad","int":2147483648})", "32-bit range"},
        {R"({"key":"bad","int":-2147483649})", "32-bit range"},
        {R"({"key":"bad","int":18446744073709551615})", "32-bit range"},
        {R"({"key":"bad","int":99999999999999999999999})", "not an integer"},
        {R"({"key":"bad","float":"x"})", "not a number"},
        {R"({"key":"bad","float":null})", "not a number"},
        {R"({"key":"bad","float":1e39})", "float range"},
        {R"({"key":"bad","float":-1e999})", "float range"},
        {R"({"key":"bad","int":1e999})", "not an integer"},
        {R"({"key":"bad","float":3.4028236e38})", "float range"},
        {R"({"key":"bad","bits":"3f4ccccd0"})", "8 hex digits"},
        {R"({"key":"bad","float":0.8,"bits":"3f4cccc"})", "8 hex digits"},
        {R"({"key":"bad","bits":"3f4cccxd"})", "8 hex digits"},
        {R"({"key":"bad","bits":1061997773})", "8 hex digits"},
        {R"({"key":"bad","int":1,"float":1.0})", "both"},
        {R"({"key":"bad"})", "neither"},
        {R"({"int":1})", "\"key\""},
        {R"({"key":7,"int":1})", "not a string"},
        {R"({"key":"bad","key_hex":"626164","int":1})", "exactly one"},
        {R"({"key_hex":"6","int":1})", "hex digit pairs"},
        {R"({"key_hex":"zz","int":1})", "hex digit pairs"},
        {R"(42)", "not an object"},
        {R"(["key","bad"])", "not an object"},
        {R"({"key":"before","int":99})", "duplicate"},
        {R"({"key_hex":"6265666f7265","int":99})", "duplicate"},  // "before" spelled in hex
        // Text that is not UTF-8, in the key or in a value.
        {"{\"key\":\"\xff\",\"int\":1}", "\"key\" is not valid UTF-8"},
        {"{\"key\":\"over\xc0\xaflong\",\"int\":1}", "\"key\" is not valid UTF-8"},
        {"{\"key\":\"cut \xe2\x82\",\"int\":1}", "\"key\" is not valid UTF-8"},
        {R"({"key":"\ud800","int":1})", "\"key\" is not valid UTF-8"},
        {R"({"key":"\udc00","int":1})", "\"key\" is not valid UTF-8"},
        {R"({"key":"\ud800\u0041","int":1})", "\"key\" is not valid UTF-8"},
        {"{\"key_hex\":\"\xff\xfe\",\"int\":1}", "hex digit pairs"},
        {"{\"key\":\"bad\",\"bits\":\"3f4c\xff"
         "cd\"}",
         "8 hex digits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        std::string error;
        // The bad entry goes between two good ones, so the test sees that reading goes on after
        // it. Entries are counted from 1, which makes it "entry 2" in the reason.
        const auto parsed = parse_prefs(
            prefs_file(R"({"key":"before","int":1},)" + c.entry + R"(,{"key":"after","int":2})"),
            &error);
        // An assertion that ends the test, because the lines after it dereference the result.
        ASSERT_TRUE(parsed) << error;
        EXPECT_EQ(parsed->skipped, 1u);
        EXPECT_NE(parsed->first_skip.find("entry 2"), std::string::npos) << parsed->first_skip;
        EXPECT_NE(parsed->first_skip.find(c.reason), std::string::npos) << parsed->first_skip;
        EXPECT_FALSE(parsed->values.contains("bad"));
        // Both good entries and nothing else. This also covers the bad entries that have no usable
        // key to look up.
        EXPECT_EQ(parsed->values.size(), 2u);
        ASSERT_TRUE(parsed->values.contains("before"));
        EXPECT_TRUE(identical(parsed->values.at("before"), PrefValue{1}));  // the first one wins
    }
}

TEST(PrefsParse, AcceptsHandEditedEntries) {
    struct Case {
        std::string entry;
        PrefValue value;
    };
    const std::vector<Case> cases = {
        {R"({"key":"k","float":0.8})", std::bit_cast<float>(0x3f4ccccdu)},
        {R"({"key":"k","float":3})", 3.0f},
        {R"({"key":"k","float":-0.0})", -0.0f},
        {R"({"key":"k","float":1e-50})", 0.0f},
        {R"({"key":"k","float":3.4028235e38})", std::numeric_limits<float>::max()},
        {R"({"key":"k","float":1.0,"bits":"40000000"})", 2.0f},  // bits win over the number
        {R"({"key":"k","float":null,"bits":"7FC00000"})", std::bit_cast<float>(0x7fc00000u)},
        {R"({"key":"k","bits":"80000000"})", -0.0f},
        {R"({"key":"k","int":-2147483648})", std::numeric_limits<std::int32_t>::min()},
        {R"({"key":"k","int":-0})", 0},
        {R"({"key":"k","int":5,"note":"volume"})", 5},  // unknown members are ignored
        {R"({"key_hex":"6B","int":6})", 6},
        {R"({"key":"\u006b","int":7})", 7},
        {R"({"key":"k","int":8,"note":"\ud83d\ude9a"})", 8},  // a surrogate pair is fine
        {"{\"key\":\"k\",\"int\":9,\"note\":\"\xff\"}", 9},   // an unknown member, ignored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        std::string error;
        const auto parsed = parse_prefs(prefs_file(c.entry), &error);
        ASSERT_TRUE(parsed) << error;
        EXPECT_EQ(parsed->skipped, 0u) << parsed->first_skip;
        ASSERT_TRUE(parsed->values.contains("k"));
        EXPECT_TRUE(identical(parsed->values.at("k"), c.value))
            << "read " << show(parsed->values.at("k")) << ", want " << show(c.value);
    }
    // Unknown top-level members are ignored too, and whitespace anywhere is fine.
    std::string error;
    // The members also come in another order than the writer's: entries are accepted before the
    // version and format that vouch for them have been seen.
    EXPECT_TRUE(
        parse_prefs(" {\n \"entries\" : [ ] , \"version\" : 1 , \"format\" : "
                    "\"snowhaul-prefs\", \"saved_by\": \"0.2\" }\n ",
                    &error))
        << error;
}

// Players' files: a file the game writes today, byte for byte, and one written by the earlier
// writer, which spelled some control characters differently in keys.
TEST(PrefsFormat, PlayersFilesReadAndWriteAsBefore) {
    // The map sorts its keys by byte value, and the file follows that order, not the one written
    // here: capitals come before small letters, and "l10" falls between "l1" and "l2".
    const Values game = {
        {"l1", 1},       {"l10", 1},        {"l2", 1},       {"coins", 48300},
        {"Music", 0.8f}, {"Music00", 1.0f}, {"Sound", 0.0f}, {"Sound00", 1.0f},
    };
    // Compared as a whole, so a change in spacing, order or number spelling fails here. Each float
    // is written twice, as a number to read and as the bits that decide on loading: 0.8 goes with
    // 3f4ccccd.
    const std::string game_file =
        "{\"format\":\"snowhaul-prefs\",\"version\":1,\"entries\":[\n"
        "{\"key\":\"Music\",\"float\":0.8,\"bits\":\"3f4ccccd\"},\n"
        "{\"key\":\"Music00\",\"float\":1,\"bits\":\"3f800000\"},\n"
        "{\"key\":\"Sound\",\"float\":0,\"bits\":\"00000000\"},\n"
        "{\"key\":\"Sound00\",\"float\":1,\"bits\":\"3f800000\"},\n"
        "{\"key\":\"coins\",\"int\":48300},\n"
        "{\"key\":\"l1\",\"int\":1},\n"
        "{\"key\":\"l10\",\"int\":1},\n"
        "{\"key\":\"l2\",\"int\":1}\n"
        "]}\n";
    EXPECT_EQ(serialize_prefs(game), game_file);

    // Values that need special spelling. Infinity has no JSON number, so its "float" is null and
    // the bits 7f800000 carry it; the key \xff is written as key_hex "ff".
    const Values awkward = {
        {"bs\b ff\f del\x7f", 1},     {"inf", std::numeric_limits<float>::infinity()},
        {std::string("nul\0", 4), 2}, {"q\"\\\n\r\t\x01", 3},
        {"sn\xc3\xb8", -0.0f},        {"\xff", 4},
    };
    // Used as input and not compared with what serialize_prefs() writes now. What counts is that
    // these spellings still read as the same keys.
    const std::string earlier_file =
        "{\"format\":\"snowhaul-prefs\",\"version\":1,\"entries\":[\n"
        "{\"key\":\"bs\\b ff\\f del\\u007f\",\"int\":1},\n"
        "{\"key\":\"inf\",\"float\":null,\"bits\":\"7f800000\"},\n"
        "{\"key\":\"nul\\u0000\",\"int\":2},\n"
        "{\"key\":\"q\\\"\\\\\\n\\r\\t\\u0001\",\"int\":3},\n"
        "{\"key\":\"sn\xc3\xb8\",\"float\":-0,\"bits\":\"80000000\"},\n"
        "{\"key_hex\":\"ff\",\"int\":4}\n"
        "]}\n";
    struct Case {
        std::string text;
        // A reference, so the maps must outlive the table; game and awkward are locals of the
        // whole test.
        const Values& want;
    };
    const std::vector<Case> cases = {
        {game_file, game}, {earlier_file, awkward}, {serialize_prefs(awkward), awkward}};
    for (const auto& [text, want] : cases) {
        std::string error;
        const auto parsed = parse_prefs(text, &error);
        ASSERT_TRUE(parsed) << error << "\n" << text;
        EXPECT_EQ(parsed->skipped, 0u) << parsed->first_skip;
        // An equal count together with finding each wanted key below means that the file held
        // exactly these keys.
        ASSERT_EQ(parsed->values.size(), want.size()) << text;
        for (const auto& [key, value] : want) {
            ASSERT_TRUE(parsed->values.contains(key)) << testing::PrintToString(key);
            EXPECT_TRUE(identical(parsed->values.at(key), value)) << testing::PrintToString(key);
        }
    }
}

// --- loading and recovery ---------------------------------------------------------------------

TEST(PrefsRecovery, UnreadableFilesAreKeptAsideAndTheBestCopyIsUsed) {
    // The two good files differ in n, so the value the store returns tells which of them it
    // loaded: 1 for prefs.json, 2 for the last good copy, and the fallback -1 for neither.
    const std::string good_1 = prefs_file(R"({"key":"n","int":1})");
    const std::string good_2 = prefs_file(R"({"key":"n","int":2})");
    // Breaks off inside a key, like a file whose end was lost.
    const std::string garbage = R"({"format":"snowhaul-prefs","version":1,"entries":[{"key)";
    // One byte over the 16 MiB limit.
    const std::string huge = std::string((16 << 20) + 1, ' ');
    struct Case {
        std::string name;
        std::optional<std::string> main, bak;
        std::int32_t n;      // what the store holds afterwards (-1: defaults)
        std::size_t errors;  // error lines logged
        std::string log;     // part of the log
        std::size_t kept;    // files moved aside
    };
    // Restoring from the copy is logged but is no error in itself: with prefs.json merely missing,
    // the error count stays 0. An unreadable file makes one error line per start, even when both
    // files are bad and two are moved aside.
    const std::vector<Case> cases = {
        {"fresh install", std::nullopt, std::nullopt, -1, 0, "", 0},
        {"good file", good_1, good_2, 1, 0, "", 0},
        {"only the last good copy", std::nullopt, good_2, 2, 0, "restored the last good copy", 0},
        {"corrupt, good copy", garbage, good_2, 2, 1, "restored the last good copy", 1},
        {"wrong format, good copy", R"({"format":"x"})", good_2, 2, 1, "\"format\"", 1},
        {"too large, good copy", huge, good_2, 2, 1, "16 MiB", 1},
        {"corrupt, no copy", garbage, std::nullopt, -1, 1, "starting from defaults", 1},
        {"corrupt, corrupt copy", garbage, "{]", -1, 1, "unreadable too", 2},
        {"missing, corrupt copy", std::nullopt, "{]", -1, 1, "starting from defaults", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Both files have to be there before the store is constructed, as that is when it reads
        // them.
        if (c.main) write_text(dir / "prefs.json", *c.main);
        if (c.bak) write_text(dir / "prefs.json.bak", *c.bak);
        Log log;
        PrefsStore store(dir.path(), log);
        EXPECT_EQ(store.get_int("n", -1), c.n);
        EXPECT_EQ(log.error_count(), c.errors);
        if (c.log.empty()) {
            EXPECT_TRUE(log.lines().empty());
        } else {
            EXPECT_TRUE(log.contains(c.log));
        }
        // The error names the path of prefs.json. As a piece of text this also matches a message
        // naming prefs.json.bak, whose path begins the same way.
        if (c.errors > 0) {
            EXPECT_TRUE(log.contains("[prefs] " + (dir / "prefs.json").string()));
        }

        // The prefix also matches prefs.json and prefs.json.bak themselves; the loop passes over
        // names without ".corrupt-" and counts the rest.
        const auto kept = files_starting_with(dir.path(), "prefs.json");
        std::size_t kept_count = 0;
        for (const auto& path : kept) {
            const std::string name = path.filename().string();
            if (name.find(".corrupt-") == std::string::npos) continue;
            ++kept_count;
            EXPECT_TRUE(log.contains("kept as " + name)) << name;
            // Kept byte for byte.
            const std::string text = read_text(path);
            EXPECT_TRUE((c.main && text == *c.main) || (c.bak && text == *c.bak)) << name;
        }
        EXPECT_EQ(kept_count, c.kept);
        // An unreadable file is moved and not copied, so its old name is free. The restored values
        // have not been written back under that name at this point.
        if (c.main && c.kept > 0) {
            EXPECT_FALSE(fs::exists(dir / "prefs.json"));
        }
    }
}

TEST(PrefsRecovery, TheStoreKeepsThePreviousFileAsTheLastGoodCopy) {
    TempDir dir;
    {
        Log log;
        PrefsStore store(dir.path(), log);
        store.set_int("n", 1);
        store.flush_and_wait();
        EXPECT_FALSE(fs::exists(dir / "prefs.json.bak"));  // nothing to keep before the first
        store.set_int("n", 2);
        store.flush_and_wait();
    }
    // The second write replaced n = 1 with n = 2 in prefs.json and kept the file it replaced, so
    // the copy is one write behind.
    EXPECT_EQ(parse_prefs(read_text(dir / "prefs.json.bak"), nullptr)->values.at("n"),
              PrefValue{1});
    // The escape ends before the g, which is no hex digit, so the file starts with byte 0x01 and
    // the error is at byte 1. Recovery gives n = 1: the latest write, 2, was lost with the file.
    write_text(dir / "prefs.json", "\x01garbage");
    Log log;
    PrefsStore store(dir.path(), log);
    EXPECT_EQ(store.get_int("n"), 1);
    EXPECT_EQ(log.error_count(), 1u);
    EXPECT_TRUE(log.contains("unreadable (syntax error at byte 1 (line 1))"));
}

// Three bad files in quick succession, as if the game failed to read its preferences at start
// after start. If a name were used twice, an earlier file would be overwritten and fewer than
// three texts would be found.
TEST(PrefsRecovery, EveryUnreadableFileGetsItsOwnName) {
    TempDir dir;
    const std::vector<std::string> garbage = {"first {", "second {", "third {"};
    for (const auto& text : garbage) {
        write_text(dir / "prefs.json", text);
        Log log;
        PrefsStore store(dir.path(), log);
        EXPECT_EQ(log.error_count(), 1u);
    }
    std::vector<std::string> kept;
    for (const auto& path : files_starting_with(dir.path(), "prefs.json.corrupt-")) {
        kept.push_back(read_text(path));
    }
    // The directory gives the files in no fixed order. The expected list is already sorted, so
    // sorting these is enough to compare them.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, garbage);
}

TEST(PrefsRecovery, SkippedEntriesAreLoggedOnceAndTheRestIsKept) {
    TempDir dir;
    // Entry 2 has a string for its int and entry 3 a number beyond the float range. Both are
    // skipped, and the single log line gives the count with the reason for the first.
    write_text(dir / "prefs.json", prefs_file(R"({"key":"a","int":1},{"key":"b","int":"x"},)"
                                              R"({"key":"c","float":1e99},{"key":"d","int":4})"));
    Log log;
    PrefsStore store(dir.path(), log);
    EXPECT_EQ(store.get_int("a"), 1);
    EXPECT_EQ(store.get_int("d"), 4);
    EXPECT_FALSE(store.find("b"));
    EXPECT_FALSE(store.find("c"));
    EXPECT_EQ(log.error_count(), 1u);
    EXPECT_TRUE(log.contains("skipped 2 entries (first: entry 2 (\"key\":\"b\"): \"int\" is not"));
    EXPECT_TRUE(fs::exists(dir / "prefs.json"));  // a readable file stays where it is
}

TEST(PrefsRecovery, AKeyThatIsNotUtf8CostsOnlyItsEntry) {
    TempDir dir;
    // The middle key is the letter l followed by a byte that is not UTF-8. The log shows such a
    // key in hex, l being 6c, hence 6cff in the expected line.
    const std::string text = prefs_file(
        "{\"key\":\"coins\",\"int\":300},{\"key\":\"l\xff\",\"int\":1},"
        "{\"key\":\"Music\",\"float\":0.5}");
    write_text(dir / "prefs.json", text);
    Log log;
    PrefsStore store(dir.path(), log);
    EXPECT_EQ(store.get_int("coins"), 300);
    EXPECT_EQ(store.get_float("Music"), 0.5f);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text, "[prefs] " + (dir / "prefs.json").string() +
                                       ": skipped 1 entry (first: entry 2 (\"key_hex\":\"6cff\"): "
                                       "\"key\" is not valid UTF-8)");
    EXPECT_EQ(read_text(dir / "prefs.json"), text);  // a readable file stays where it is
}

// --- writing ----------------------------------------------------------------------------------

TEST(PrefsWrite, TickHandsOverOnlyAfterTheInterval) {
    TempDir dir;
    Log log;
    PrefsStore store(dir.path(), log);
    store.tick(10.0);
    EXPECT_FALSE(fs::exists(store.file()));  // nothing to write

    store.set_int("n", 1);
    store.tick(10.0);  // first write after start: no interval to wait for
    store.flush_and_wait();
    EXPECT_EQ(store.writes_done(), 1u);

    store.set_int("n", 2);
    // The last hand-over was at 10.0. At 10.4 the interval has not passed and the change stays
    // with the store; at 10.5 it has. No longer dirty means handed to the writer, not yet on disk,
    // so the file is read after flush_and_wait().
    store.tick(10.4);
    EXPECT_TRUE(store.dirty());
    store.tick(10.5);
    EXPECT_FALSE(store.dirty());
    store.flush_and_wait();  // nothing left to hand over: waits only
    EXPECT_EQ(store.writes_done(), 2u);
    EXPECT_EQ(parse_prefs(read_text(store.file()), nullptr)->values.at("n"), PrefValue{2});

    // flush() counts as a hand-over at the latest tick's time.
    store.set_int("n", 3);
    store.flush();
    store.set_int("n", 4);
    // The latest tick before the flush was at 11.0 less the interval, at 10.5, and the wait counts
    // from there: 0.4 later is too early, 0.5 later is enough.
    store.tick(10.9);
    EXPECT_TRUE(store.dirty());
    store.tick(11.0);
    EXPECT_FALSE(store.dirty());
}

TEST(PrefsWrite, TheLatestSnapshotIsTheOneLeftOnDisk) {
    TempDir dir;
    {
        Log log;
        PrefsStore store(dir.path(), log);
        // Flushes without waiting, so new snapshots can arrive while one is still being written.
        // Some may be passed over, hence at most 300 writes below, but the last must be the one
        // that stays.
        for (int i = 1; i <= 300; ++i) {
            store.set_int("n", i);
            store.flush();
        }
        store.flush_and_wait();
        EXPECT_LE(store.writes_done(), 300u);
        EXPECT_EQ(parse_prefs(read_text(store.file()), nullptr)->values.at("n"), PrefValue{300});
        store.set_int("n", 301);  // left to the destructor
    }
    Log log;
    PrefsStore store(dir.path(), log);
    EXPECT_EQ(store.get_int("n"), 301);
    // A finished write leaves no temporary file behind, neither for the file itself nor for its
    // last good copy.
    EXPECT_FALSE(fs::exists(dir / "prefs.json.tmp"));
    EXPECT_FALSE(fs::exists(dir / "prefs.json.bak.tmp"));
}

TEST(PrefsWrite, AFailingWriteIsLoggedOnceAndRetried) {
    TempDir dir;
    Log log;
    PrefsStore store(dir.path(), log);
    store.set_int("n", 1);
    store.flush_and_wait();

    // A directory where the temporary file goes makes every write fail, even for root.
    fs::create_directory(dir / "prefs.json.tmp");
    // A failed write must make the store dirty again, or the value would be lost without a further
    // change to it.
    for (int i = 2; i <= 4; ++i) {
        store.set_int("n", i);
        store.flush_and_wait();
        EXPECT_TRUE(store.dirty());  // still to be saved
    }
    store.flush_and_wait();  // a retry without any new write
    // Failed attempts count too: one good write, three failures in the loop and the retry make 5.
    // The four failures share one error line.
    EXPECT_EQ(store.writes_done(), 5u);
    EXPECT_EQ(log.error_count(), 1u);
    EXPECT_TRUE(log.contains("cannot save"));
    // The writer goes through the temporary file, so a failure there leaves the last saved
    // prefs.json untouched.
    EXPECT_EQ(parse_prefs(read_text(store.file()), nullptr)->values.at("n"), PrefValue{1});

    fs::remove(dir / "prefs.json.tmp");
    // No value is set after the obstacle is gone: the failed value is still pending, and a tick
    // well past the interval is enough to hand it over again.
    store.tick(100.0);
    EXPECT_FALSE(store.dirty());
    store.flush_and_wait();
    EXPECT_EQ(parse_prefs(read_text(store.file()), nullptr)->values.at("n"), PrefValue{4});
    EXPECT_TRUE(log.contains("saved again"));
    EXPECT_EQ(log.error_count(), 1u);
}

// --- data directory ---------------------------------------------------------------------------

TEST(DataDir, OneLockPerDirectory) {
    TempDir dir;
    // Neither directory exists yet, so acquiring the lock has to create both.
    const fs::path data = dir / "nested" / "data";
    std::string why;
    auto first = DataDirLock::acquire(data, &why);
    ASSERT_TRUE(first) << why;

    // A second open file description conflicts even inside one process.
    EXPECT_FALSE(DataDirLock::acquire(data, &why));
    EXPECT_EQ(why, "another Snowhaul is already running with data directory " + data.string());

    // The lock passes to the new owner. Destroying the object it was moved from must not release
    // it, which the refused attempt below shows; it is freed when the new owner goes.
    std::optional<DataDirLock> moved = std::move(*first);
    first.reset();  // the moved-from lock owns nothing
    EXPECT_FALSE(DataDirLock::acquire(data, &why));

    moved.reset();
    EXPECT_TRUE(DataDirLock::acquire(data, &why)) << why;
}

TEST(DataDir, ADirectoryThatCannotBeUsedIsToldFromOneInUse) {
    using Failure = DataDirLock::Failure;
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path& tmp)> make;  // returns the data directory
        Failure failure;
        std::string why;  // part of the reason
    };
    // Lives outside the table so that the lock taken in the first case is still held when the loop
    // tries for it. The loop drops it at the end of each round, before the temporary directory is
    // removed.
    std::optional<DataDirLock> held;
    const std::vector<Case> cases = {
        {"held by another game",
         [&](const fs::path& tmp) {
             held = DataDirLock::acquire(tmp / "data", nullptr);
             return tmp / "data";
         },
         Failure::held, "another Snowhaul is already running"},
        {"a file in its place",
         [](const fs::path& tmp) {
             write_text(tmp / "data", "x");
             return tmp / "data";
         },
         Failure::unusable, "cannot create data directory"},
        {"below a file",
         [](const fs::path& tmp) {
             write_text(tmp / "file", "x");
             return tmp / "file" / "data";
         },
         Failure::unusable, "cannot create data directory"},
        {"a device", [](const fs::path&) { return fs::path("/dev/null"); }, Failure::unusable,
         "cannot create data directory /dev/null"},
        {"a directory as the lock file",
         [](const fs::path& tmp) {
             fs::create_directories(tmp / "data" / "snowhaul.lock");
             return tmp / "data";
         },
         Failure::unusable, "snowhaul.lock: not a regular file"},
        {"a pipe as the lock file",
         [](const fs::path& tmp) {
             // Opening a pipe just for reading or just for writing normally waits for the other
             // end. The lock must report the pipe as unusable without getting stuck on it.
             fs::create_directories(tmp / "data");
             ::mkfifo((tmp / "data" / "snowhaul.lock").c_str(), 0644);
             return tmp / "data";
         },
         Failure::unusable, "snowhaul.lock: not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path data = c.make(dir.path());
        std::string why;
        // Starts as the opposite of what is expected, so the check below also fails if acquire()
        // leaves it unset.
        Failure failure = c.failure == Failure::held ? Failure::unusable : Failure::held;
        EXPECT_FALSE(DataDirLock::acquire(data, &why, &failure));
        EXPECT_EQ(failure, c.failure);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        held.reset();
    }
}

TEST(DataDir, AReadOnlyDirectoryWithoutALockCannotBeUsed) {
    TempDir dir;
    fs::create_directories(dir / "data");
    ::chmod(dir.path().c_str(), 0777);
    ::chmod((dir / "data").c_str(), 0555);
    // Root is not bound by the directory's mode, so the attempt is made as an ordinary user, in a
    // child because the test process itself must keep its rights. A failed expectation in the
    // child would not reach this process, so the exit code tells what went wrong: 1 the lock was
    // granted, 2 the wrong kind of failure, 3 another reason, 0 as expected.
    const int code = test::in_child(
        [&] {
            std::string why;
            DataDirLock::Failure failure = DataDirLock::Failure::held;
            if (DataDirLock::acquire(dir / "data", &why, &failure)) return 1;
            if (failure != DataDirLock::Failure::unusable) return 2;
            if (why.find("Permission denied") == std::string::npos) return 3;
            return 0;
        },
        /*as_ordinary_user=*/true);
    ::chmod((dir / "data").c_str(), 0755);
    // Comes after the mode is put back, since a skip returns from the test at once and the
    // temporary directory still has to be removed.
    if (code == test::cannot_drop_root) GTEST_SKIP() << "cannot run as an ordinary user";
    EXPECT_EQ(code, 0);
}

TEST(DataDir, DefaultFollowsXdgDataHome) {
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* want;
    };
    // An empty or relative XDG_DATA_HOME counts as unset, and the directory then comes from HOME.
    const std::vector<Case> cases = {
        {"/data/xdg", "/data/xdg/snowhaul"},
        {nullptr, "/home/driver/.local/share/snowhaul"},
        {"", "/home/driver/.local/share/snowhaul"},
        {"relative/xdg", "/home/driver/.local/share/snowhaul"},
    };
    const char* old_home = std::getenv("HOME");
    const char* old_xdg = std::getenv("XDG_DATA_HOME");
    // Copied before the environment changes, because the pointers from getenv() may no longer be
    // valid after setenv() or unsetenv().
    const std::optional<std::string> saved_home =
        old_home ? std::optional<std::string>(old_home) : std::nullopt;
    const std::optional<std::string> saved_xdg =
        old_xdg ? std::optional<std::string>(old_xdg) : std::nullopt;

    ::setenv("HOME", "/home/driver", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        if (c.xdg) {
            ::setenv("XDG_DATA_HOME", c.xdg, 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        // An expectation and not an assertion: an assertion would leave the test on failure,
        // before the variables are restored for the tests that run after it in this process.
        EXPECT_EQ(default_data_dir(), fs::path(c.want));
    }

    // Keeps unset apart from empty: a variable that was not there before is removed again, not set
    // to "".
    auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    };
    restore("HOME", saved_home);
    restore("XDG_DATA_HOME", saved_xdg);
}

}  // namespace
}  // namespace snow
