/*
 * Reads keyframe clips from JSON and plays them on an object and those below it. `parse` fills a
 * clip and stops at the first mistake. Enabling the component rewinds the clock, resolves each
 * track's target path once and poses the first frame; each update then moves the clock and poses
 * again through `sample`. `targets_` runs parallel to `clip.tracks` by index, so a changed list of
 * tracks needs a new enable to be matched with its objects.
 */
#include "platform/scene/animation.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/core/schema.h"

namespace snow {

using nlohmann::json;

// Fields that are absent keep what `out` already holds, and tracks are appended to its list, so
// pass a fresh clip. `out` is filled along the way: after a failure it may hold the part read
// before the mistake. `path` then points at the culprit, for example "/tracks/0/keys/2" for the
// third key of the first track.
bool AnimationClip::parse(const json& j, AnimationClip& out, std::string& path,
                          std::string& error) {
    auto bad = [&](std::string p, std::string e) {
        path = std::move(p);
        error = std::move(e);
        return false;
    };
    auto finite = [](const json& v) { return v.is_number() && std::isfinite(v.get<double>()); };
    if (!j.is_object()) return bad("", "expected a clip object");
    for (auto& [k, v] : j.items()) {
        if (k == "length") {
            // Zero is refused because a looping clip wraps its time with fmod by the length, which
            // would give NaN.
            if (!finite(v) || v.get<double>() <= 0) return bad("/length", "expected a length > 0");
            out.length = v.get<float>();
        } else if (k == "loop") {
            if (!v.is_boolean()) return bad("/loop", "expected a boolean");
            out.loop = v.get<bool>();
        } else if (k == "tracks") {
            if (!v.is_array()) return bad("/tracks", "expected a list of tracks");
            for (std::size_t i = 0; i < v.size(); ++i) {
                std::string tp = "/tracks/" + std::to_string(i);
                const json& t = v[i];
                if (!t.is_object()) return bad(tp, "expected a track object");
                Track track;
                for (auto& [tk, tv] : t.items()) {
                    if (tk == "target") {
                        if (!tv.is_string()) return bad(tp + "/target", "expected a child path");
                        track.target = tv.get<std::string>();
                    } else if (tk == "property") {
                        // Anything but a string becomes "" here and so ends in the same error as
                        // an unknown property.
                        std::string p = tv.is_string() ? tv.get<std::string>() : "";
                        if (p == "position")
                            track.property = Property::position;
                        else if (p == "rotation")
                            track.property = Property::rotation;
                        else if (p == "scale")
                            track.property = Property::scale;
                        else
                            return bad(tp + "/property", "expected position, rotation or scale");
                    } else if (tk == "keys") {
                        if (!tv.is_array() || tv.empty())
                            return bad(tp + "/keys", "expected a list of [time, [x, y, z]]");
                        for (std::size_t n = 0; n < tv.size(); ++n) {
                            std::string kp = tp + "/keys/" + std::to_string(n);
                            const json& key = tv[n];
                            if (!key.is_array() || key.size() != 2 || !finite(key[0]) ||
                                !key[1].is_array() || key[1].size() != 3 ||
                                !std::all_of(key[1].begin(), key[1].end(), finite))
                                return bad(kp, "expected [time, [x, y, z]]");
                            float time = key[0].get<float>();
                            // Equal times pass: two keys at one time make the value jump there.
                            // `sample` relies on this order in its search.
                            if (!track.keys.empty() && time < track.keys.back().first)
                                return bad(kp, "keys go in time order");
                            track.keys.push_back({time,
                                                  {key[1][0].get<float>(), key[1][1].get<float>(),
                                                   key[1][2].get<float>()}});
                        }
                    } else {
                        return bad(tp + "/" + tk, "unknown field");
                    }
                }
                // Catches a track with no "keys" field at all; `sample` takes the first and last
                // key unchecked.
                if (track.keys.empty()) return bad(tp, "a track needs keys");
                out.tracks.push_back(std::move(track));
            }
        } else {
            return bad("/" + k, "unknown field");
        }
    }
    return true;
}

void Animation::describe(Schema<Animation>& s) {
    s.structured("clip", &Animation::clip, &AnimationClip::parse);
}

void Animation::enable_requested(bool enabled) {
    if (auto* trace = engine().trace())
        trace->event("anim", {{"obj", game_object().path()}, {"enabled", enabled}});
}

namespace {
// Walks the path one name at a time: "arm/hand" finds the child "arm", then "hand" below it. An
// empty path gives the root itself, a missing name null; among children of the same name the first
// wins.
GameObject* find_below(GameObject& root, std::string_view path) {
    GameObject* o = &root;
    while (!path.empty() && o) {
        auto slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        GameObject* next = nullptr;
        for (GameObject* c : o->children())
            if (c->name() == name) {
                next = c;
                break;
            }
        o = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return o;
}
}  // namespace

void Animation::on_enable() {
    time_ = 0;
    targets_.clear();
    for (auto& track : clip.tracks) {
        GameObject* t = find_below(game_object(), track.target);
        if (!t)
            engine().log().error("[anim] " + game_object().path() + ": no child \"" + track.target +
                                 "\" to animate");
        // A missing target is stored too, as an empty reference, to keep the indices in step with
        // the tracks; `sample` passes over it.
        targets_.emplace_back(t, "Animation.clip");
    }
    sample();
}

void Animation::update() {
    // Tested before the clock moves, so the frame that crosses the end still poses the last
    // values. After that the targets are left alone.
    if (finished()) return;
    time_ += static_cast<float>(engine().time().delta_time);
    // Keeps the overshoot: with length 3, a time of 3.2 goes on at 0.2. fmod also copes with a
    // frame longer than the whole clip.
    if (clip.loop && time_ >= clip.length) time_ = std::fmod(time_, clip.length);
    sample();
}

void Animation::sample() {
    // The last step of a clip that does not loop may overshoot; it is posed at exactly its length.
    float t = clip.loop ? time_ : std::min(time_, clip.length);
    for (std::size_t i = 0; i < clip.tracks.size() && i < targets_.size(); ++i) {
        GameObject* target = targets_[i].get();
        if (!target) continue;
        const auto& keys = clip.tracks[i].keys;
        // Stands when a track's single key is still ahead.
        Vec3 v = keys.front().second;
        if (t >= keys.back().first) {
            v = keys.back().second;
        } else {
            for (std::size_t k = 1; k < keys.size(); ++k) {
                // The first key later than `t` ends the segment. With keys at 0, 2, 2 and 4, a `t`
                // of 2 starts from the second of the equal pair, so the jump is complete at that
                // moment.
                if (t < keys[k].first) {
                    auto [t0, a] = keys[k - 1];
                    auto [t1, b] = keys[k];
                    // Keys of 0 at time 0 and 90 at time 3 give f = 1/3 and the value 30 at time
                    // 1. The clamp holds the first key's value before its time, and the test
                    // avoids dividing by zero between equal times.
                    float f = t1 > t0 ? std::clamp((t - t0) / (t1 - t0), 0.0f, 1.0f) : 1.0f;
                    v = a + (b - a) * f;
                    break;
                }
            }
        }
        switch (clip.tracks[i].property) {
            case AnimationClip::Property::position:
                target->set_local_position(v);
                break;
            case AnimationClip::Property::rotation:
                target->set_local_rotation(Quat::euler(v));
                break;
            case AnimationClip::Property::scale:
                target->set_local_scale(v);
                break;
        }
    }
}

}  // namespace snow
