// Preferences declared once (platform/core/setting.h), and the game's table of them
// (flow/saved_state.h), whose keys are the ones in players' files.
#include "platform/core/setting.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "flow/saved_state.h"
#include "platform/core/log.h"

namespace {

using snow::PrefsStore;
using test::TempDir;

// The order of the members matters: prefs is built from dir and log, so both must come before it.
struct Store {
    TempDir dir;
    snow::Log log;
    PrefsStore prefs{dir.path(), log};
    std::vector<std::string> written;
    Store() {
        // Hears direct set_int and set_float calls as well as writes made through a setting. It
        // holds this Store's address, so a Store must not be copied or moved.
        prefs.on_write = [this](std::string_view key, const snow::PrefValue&) {
            written.emplace_back(key);
        };
    }
};

TEST(Setting, ReadsItsDefaultUnlessTheKeyHoldsItsType) {
    constexpr snow::IntSetting mode{"mode", 2, "a key whose default is not 0"};
    constexpr snow::FloatSetting zoom{"zoom", 1.5f, "the same for a float"};
    Store s;
    // Nothing is stored yet. The defaults differ from 0, so a read that ignored them would show.
    EXPECT_EQ(mode.get(s.prefs), 2);
    EXPECT_EQ(zoom.get(s.prefs), 1.5f);

    // A value of the other type is not converted: the stored 7.0 reads as the default 2.
    s.prefs.set_float("mode", 7.0f);
    s.prefs.set_int("zoom", 7);
    EXPECT_EQ(mode.get(s.prefs), 2) << "a float under an int setting's key";
    EXPECT_EQ(zoom.get(s.prefs), 1.5f) << "an int under a float setting's key";

    // A stored zero must win over the default, so a setting has to tell "absent" from "zero".
    // These writes also replace the values of the wrong type left under the same keys.
    mode.set(s.prefs, 0);
    zoom.set(s.prefs, 0.0f);
    EXPECT_EQ(mode.get(s.prefs), 0);
    EXPECT_EQ(zoom.get(s.prefs), 0.0f);
    // The -1 would come back if the key were missing or held a float.
    EXPECT_EQ(s.prefs.get_int("mode", -1), 0) << "written under its key, as an int";
    EXPECT_EQ(s.prefs.get_float("zoom", -1.0f), 0.0f) << "written under its key, as a float";
    // The first two are the direct writes of the wrong type, the last two those of the settings.
    EXPECT_EQ(s.written, (std::vector<std::string>{"mode", "zoom", "mode", "zoom"}));

    // The integer read of a float setting: the int read's default, unless an int is there.
    EXPECT_EQ(snow::get_as_int(s.prefs, zoom), 0);
    // The int takes the place of the float under this key.
    s.prefs.set_int("zoom", 4);
    EXPECT_EQ(snow::get_as_int(s.prefs, zoom), 4);
}

TEST(Setting, AnIndexedSettingHasAKeyPerIndexAndNoneOutside) {
    // Indexes count from 0 and keys from 1, so index 2 is seen3. The -1 is the default of each
    // key.
    constexpr snow::IndexedIntSetting seen{"seen", 3, -1, "three keys, seen1 to seen3"};
    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    struct Case {
        std::int32_t index;
        std::string key;  // empty: none
    };
    // Index 3 is the first past the end, and -1 would give seen0 if just the upper end were
    // checked. For the highest value index + 1 overflows, so the range has to be checked before
    // the key's number is made.
    const std::vector<Case> cases = {{0, "seen1"}, {2, "seen3"}, {3, ""},
                                     {-1, ""},     {lowest, ""}, {highest, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // A new store for each case, so `written` holds this case's write alone and the first read
        // finds nothing stored.
        Store s;
        EXPECT_EQ(seen.key(c.index), c.key);
        EXPECT_EQ(seen.get(s.prefs, c.index), -1);
        seen.set(s.prefs, c.index, 1);
        if (c.key.empty()) {
            EXPECT_TRUE(s.written.empty()) << "an index without a key writes nothing";
            EXPECT_EQ(seen.get(s.prefs, c.index), -1);
        } else {
            EXPECT_EQ(s.written, std::vector<std::string>{c.key});
            EXPECT_EQ(s.prefs.get_int(c.key), 1);
            EXPECT_EQ(seen.get(s.prefs, c.index), 1);
        }
    }
}

// Players' files hold these keys with these types; a renamed key or a changed type would lose
// their progress without a word.
TEST(SavedState, TheTableHoldsThePlayersKeys) {
    // Checked when compiling. The type matters as much as the key, since a stored value of another
    // type reads as the default.
    static_assert(std::is_same_v<decltype(saved::coins), const snow::IntSetting>);
    static_assert(std::is_same_v<decltype(saved::level_done), const snow::IndexedIntSetting>);
    static_assert(std::is_same_v<decltype(saved::music), const snow::FloatSetting>);
    static_assert(std::is_same_v<decltype(saved::sound), const snow::FloatSetting>);
    static_assert(std::is_same_v<decltype(saved::music_saved), const snow::FloatSetting>);
    static_assert(std::is_same_v<decltype(saved::sound_saved), const snow::FloatSetting>);
    // Written out as literals, capitals included, so that changing the table alone fails here.
    EXPECT_EQ(saved::coins.key, "coins");
    EXPECT_EQ(saved::music.key, "Music");
    EXPECT_EQ(saved::sound.key, "Sound");
    EXPECT_EQ(saved::music_saved.key, "Music00");
    EXPECT_EQ(saved::sound_saved.key, "Sound00");
    EXPECT_EQ(saved::coins.fallback, 0);
    for (const auto* f : {&saved::music, &saved::sound, &saved::music_saved, &saved::sound_saved})
        EXPECT_EQ(f->fallback, 0.0f) << f->key;
    EXPECT_EQ(saved::level_done.fallback, 0);
    // Ten levels: indexes 0 to 9 have keys l1 to l10, and 10 is the first without one.
    EXPECT_EQ(saved::level_done.key(0), "l1");
    EXPECT_EQ(saved::level_done.key(9), "l10");
    EXPECT_EQ(saved::level_done.key(10), "");
}

}  // namespace
