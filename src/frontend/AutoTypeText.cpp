/*
 * Enabling the object saves its text in word and starts a chain of two sequences: abc clears the
 * display after a short wait, then TypeText puts the saved text back one 16-bit unit at a time.
 * The display itself holds the progress, since each step reads it, adds a unit and writes it back.
 * That is why the two converters must round-trip unfinished text, including half a surrogate pair.
 */
#include "frontend/AutoTypeText.h"

#include "flow/saved_state.h"
#include "platform/core/engine.h"
#include "platform/core/prefs.h"
#include "platform/core/schema.h"
#include "platform/scene/audio.h"
#include "platform/scene/ui.h"

using snow::Sequence;
using snow::wait;

void AutoTypeText::describe(snow::Schema<AutoTypeText>& s) {
    s.field("letterPause", &AutoTypeText::letterPause);
    s.field("sound", &AutoTypeText::sound);
    s.field("word", &AutoTypeText::word);
    s.field("music", &AutoTypeText::music);
}

namespace {

// Texts are typed in 16-bit units, as a phone's text does: a character past U+FFFF takes two
// steps. Between its two steps the text holds a lone surrogate, kept in the 3-byte form UTF-8
// would give it, so the next step can complete the pair.
std::u16string to_units(const std::string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        std::size_t n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c >> 5) == 6) {
            cp = c & 0x1f;
            n = 2;
        } else if ((c >> 4) == 14) {
            cp = c & 0x0f;
            n = 3;
        } else if ((c >> 3) == 30) {
            cp = c & 0x07;
            n = 4;
        } else {
            cp = 0xfffd;  // not UTF-8: one replacement unit per byte
            n = 1;
        }
        if (n > 1) {
            // A sequence cut off by the end of the string becomes one replacement for its first
            // byte; the bytes left over are then judged one by one. A string ending in the two
            // bytes e2 82 gives two replacements.
            if (i + n > s.size()) {
                cp = 0xfffd;
                n = 1;
            } else {
                for (std::size_t k = 1; k < n; ++k) {
                    auto d = static_cast<unsigned char>(s[i + k]);
                    // A byte that is no continuation may begin a character of its own, so only the
                    // lead byte is consumed and decoding resumes right after it.
                    if ((d >> 6) != 2) {
                        cp = 0xfffd;
                        n = 1;
                        break;
                    }
                    cp = (cp << 6) | (d & 0x3f);
                }
            }
        }
        i += n;
        // For example, 0x1f600 less 0x10000 is 0xf600: its upper ten bits, 0x3d, give 0xd83d and
        // its lower ten, 0x200, give 0xde00.
        if (cp >= 0x10000 && cp <= 0x10ffff) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xd800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xdc00 + (cp & 0x3ff)));
        } else {
            // Values from 0xd800 to 0xdfff pass unchanged: replacing them would destroy the half
            // pair that from_units stored in the step before. Only a four-byte value above
            // 0x10ffff is replaced here.
            out.push_back(static_cast<char16_t>(cp > 0xffff ? 0xfffd : cp));
        }
    }
    return out;
}

std::string from_units(const std::u16string& u) {
    std::string out;
    for (std::size_t i = 0; i < u.size(); ++i) {
        char32_t cp = u[i];
        // Joins a high surrogate with the low one right after it; a half without its partner falls
        // through to the three-byte branch below.
        if (cp >= 0xd800 && cp < 0xdc00 && i + 1 < u.size() && u[i + 1] >= 0xdc00 &&
            u[i + 1] < 0xe000) {
            cp = 0x10000 + ((cp - 0xd800) << 10) + (u[i + 1] - 0xdc00);
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        } else {
            out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
        }
    }
    return out;
}

}  // namespace

void AutoTypeText::on_enable() {
    // The text has to be captured before abc clears it, or there would be nothing to type.
    word = game_object().get<snow::Text>().text();
    start_sequence("abc", abc());
}

void AutoTypeText::on_disable() {
    game_object().get<snow::Text>().set_text("");
}

Sequence AutoTypeText::abc() {
    co_await wait(0.01);
    game_object().get<snow::Text>().set_text("");
    start_sequence("TypeText", TypeText());
}

Sequence AutoTypeText::TypeText() {
    music = true;
    // Converted once before the loop, so changing word during typing does not affect the run in
    // progress.
    const std::u16string units = to_units(word);
    for (char16_t unit : units) {
        auto& text = game_object().get<snow::Text>();
        std::u16string now = to_units(text.text());
        now.push_back(unit);
        text.set_text(from_units(now));
        // "Music" only ever holds a float, so this integer read is 0 and the click always plays.
        if (snow::get_as_int(engine().prefs(), saved::music) == 0 && !sound.empty())
            game_object().get<snow::AudioSource>().play_one_shot(sound);
        co_await wait(letterPause);
    }
}
