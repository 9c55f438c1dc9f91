/*
 * Fills the results panel when a run ends and turns a freshly driven run into a replay that can be
 * watched again and may become the level's record. Enabling the component shows the run's figures,
 * then, for a finished run that was not itself a playback, encodes its input tape, writes the
 * replay to disk and compares the time with the records book. A better time enters the book only
 * from the callback of the replay check, which may find the panel already gone. The last kept
 * replay lives in a static, so it outlasts the scene load with which Watch plays it back.
 */
#include "gameplay/RunResults.h"

#include <cmath>
#include <cstdio>
#include <system_error>

#include "frontend/mainscen7.h"
#include "gameplay/gammanger7.h"
#include "platform/core/engine.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"
#include "platform/core/schema.h"
#include "platform/sdk/replay_check.h"

namespace fs = std::filesystem;

std::shared_ptr<const replay::Replay> RunResults::last_run;

void RunResults::describe(snow::Schema<RunResults>& s) {
    s.field("stats", &RunResults::stats);
    s.field("panel", &RunResults::panel);
    s.field("title", &RunResults::title);
    s.field("time", &RunResults::time);
    s.field("distance", &RunResults::distance);
    s.field("off_road", &RunResults::off_road);
    s.field("knocks", &RunResults::knocks);
    s.field("belt", &RunResults::belt);
    s.field("coins", &RunResults::coins);
    s.field("medal", &RunResults::medal);
    s.field("best", &RunResults::best);
    s.field("watch_button", &RunResults::watch_button);
    s.field("replay_buttons", &RunResults::replay_buttons);
    s.field("medal_times", &RunResults::medal_times);
    s.field("gold_color", &RunResults::gold_color);
    s.field("silver_color", &RunResults::silver_color);
    s.field("bronze_color", &RunResults::bronze_color);
    s.field("plain_color", &RunResults::plain_color);
    s.op("Watch", &RunResults::Watch);
    // Drops the static replay, which no instance owns and so no instance's destruction would
    // release.
    s.statics([] { last_run.reset(); });
}

namespace {

// Whole metres below 1000, kilometres with two decimals from there: 640.4 gives "640 m", 1234
// gives "1.23 km".
std::string metres_text(float m) {
    char buf[32];
    if (m < 1000)
        std::snprintf(buf, sizeof buf, "%.0f m", static_cast<double>(m));
    else
        std::snprintf(buf, sizeof buf, "%.2f km", static_cast<double>(m) / 1000);
    return buf;
}

std::string seconds_text(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f s", s);
    return buf;
}

// Levels count from 0 in code and from 1 in text, so level 0 reads "level 1".
std::string level_name(std::int32_t level) {
    return "level " + std::to_string(level + 1);
}

}  // namespace

// The list is flat with three entries per level: level 2 reads entries 6, 7 and 8.
records::MedalTimes RunResults::times_of(std::int32_t level) const {
    const auto at = static_cast<std::int64_t>(level) * 3;
    return {medal_times.at(at), medal_times.at(at + 1), medal_times.at(at + 2)};
}

void RunResults::on_enable() {
    // Later enables do nothing, so one run is not shown or kept twice.
    if (shown_) return;
    shown_ = true;
    RunStats& s = *stats;
    const std::int32_t level = mainscen7::Levelno;
    // A run played back (WATCH) shows its results again and keeps nothing.
    const bool played_back = !s.recorded();
    show(s.result(), level, played_back);
    if (!played_back && s.finished()) best->set_text(keep(s.result(), level));
    // Comes after keep(), which sets last_run: asked earlier, the button would miss the run just
    // driven. After a playback last_run is untouched, so the run can be watched again.
    if (snow::GameObject* w = watch_button.get()) w->set_active(last_run != nullptr);
}

void RunResults::show(const replay::RunResult& r, std::int32_t level, bool played_back) {
    panel->set_active(true);
    title->set_text((played_back ? "REPLAY: LEVEL " : "LEVEL ") + std::to_string(level + 1) +
                    " RESULTS");
    time->set_text(records::clock_text(r.seconds));
    distance->set_text(metres_text(r.distance));
    off_road->set_text(seconds_text(r.off_road));
    knocks->set_text(std::to_string(r.knocks));
    if (r.belt_open <= 0)
        belt->set_text("fastened all the way");
    else
        belt->set_text((r.belt_at_start ? "opened for " : "open for ") + seconds_text(r.belt_open));
    coins->set_text("+" + std::to_string(r.coins));
    const records::MedalTimes t = times_of(level);
    const records::Medal m = records::medal_for(r.seconds, t);
    std::string words;
    // Below gold, the words also give the time of the next better medal, as the player's next
    // goal.
    switch (m) {
        case records::Medal::gold:
            words = "GOLD";
            medal->color = gold_color;
            break;
        case records::Medal::silver:
            words = "SILVER  (gold in " + records::clock_text(t.gold) + ")";
            medal->color = silver_color;
            break;
        case records::Medal::bronze:
            words = "BRONZE  (silver in " + records::clock_text(t.silver) + ")";
            medal->color = bronze_color;
            break;
        case records::Medal::none:
            words = "none  (bronze in " + records::clock_text(t.bronze) + ")";
            medal->color = plain_color;
            break;
    }
    medal->set_text(words);
    if (played_back) best->set_text("the run played back");
}

// Returns the line for the `best` text at once; when a check is started, its callback writes the
// final line later. Without a tape, or when the replay cannot be written, the line is empty.
std::string RunResults::keep(const replay::RunResult& r, std::int32_t level) {
    auto tape = stats->take_tape();
    if (!tape) return "";
    snow::Log& log = engine().log();
    replay::Replay rep;
    rep.game_version = engine().game_version();
    rep.scene = game_object().scene()->name();
    rep.scene_checksum = game_object().scene()->data_checksum();
    rep.level = level;
    rep.fixed_dt = engine().time().fixed_delta_time;
    rep.result = r;
    rep.tape = std::move(*tape);
    // Encoding and naming both read `rep`, so they must come before it is moved into the shared
    // copy.
    const std::string bytes = replay::encode(rep);
    const std::string name = replay::file_name(rep, bytes);
    auto kept = std::make_shared<const replay::Replay>(std::move(rep));
    // Set before anything touches the disk, so the run can be watched even if its file cannot be
    // written.
    last_run = kept;

    const fs::path dir = engine().prefs().file().parent_path();
    const fs::path replays = dir / records::replay_dir;
    std::error_code ec;
    fs::create_directories(replays, ec);
    // An empty string means success. On failure no record is tried, since the check needs this
    // file.
    if (std::string why = snow::replace_file(replays / name, bytes); !why.empty()) {
        log.error("[records] cannot keep the replay " + (replays / name).string() + ": " + why);
        return "";
    }
    records::RecordsBook book = records::RecordsBook::load(dir, log);
    const std::string& version = kept->game_version;
    const std::uint64_t scene = kept->scene_checksum;
    // Times compete only within the same level, game version and scene checksum. Reading the best
    // below relies on beats() being false only when such a best exists.
    if (!book.beats(level, r.seconds, version, scene)) {
        records::prune_replays(replays, book);
        return records::clock_text(book.best(level, version, scene)->seconds);
    }
    // A new best counts once its replay has been played through again and made the same run.
    snow::replays::ReplayCheck* check = engine().replay_check();
    if (!check) {
        log.info("[records] " + level_name(level) + ": " + records::clock_text(r.seconds) +
                 " is not kept as a record: nothing here can prove its replay");
        records::prune_replays(replays, book);
        return "NEW BEST (not proved)";
    }
    records::LevelRecord record{r.seconds, r.steps, records::medal_for(r.seconds, times_of(level)),
                                name,      version, scene};
    // The check may finish after this panel is gone, so the callback holds a Ref and tests it
    // before writing text. It takes the directory, level and record by value, because keep() has
    // returned by then.
    auto self = snow::Ref<RunResults>(this);
    check->check(replays / name, [self, dir, level, record, &log](const snow::replays::Verdict& v) {
        const fs::path replays = dir / records::replay_dir;
        // The book is loaded and asked again, since another run may have set a better time while
        // the check ran.
        records::RecordsBook book = records::RecordsBook::load(dir, log);
        std::string line;
        if (!v.verified) {
            log.error("[records] " + level_name(level) + ": " +
                      records::clock_text(record.seconds) + " is not a record: " + v.report);
            line = "not a record: its replay does not verify";
        } else if (book.beats(level, record.seconds, record.game_version, record.scene_checksum)) {
            book.set(level, record);
            if (std::string why = book.save(dir); !why.empty()) {
                log.error("[records] cannot write " + (dir / records::file_name).string() + ": " +
                          why);
                line = "NEW BEST (not saved)";
            } else {
                log.info("[records] " + level_name(level) + ": new best " +
                         records::clock_text(record.seconds) + " (" +
                         records::medal_key(record.medal) + "), its replay verified");
                line = "NEW BEST!";
            }
        } else {
            line = "best " +
                   records::clock_text(
                       book.best(level, record.game_version, record.scene_checksum)->seconds);
        }
        // Pruning follows set(), so the book handed over already names a newly accepted replay.
        records::prune_replays(replays, book);
        if (RunResults* me = self.get(); me && me->best.get()) me->best->set_text(line);
    });
    return "NEW BEST! checking its replay...";
}

// Starts the tape and sets the level before loading the scene, so that the scene comes up on the
// recorded level with the input playing. Does nothing when no run has been kept.
void RunResults::Watch() {
    if (!last_run) return;
    std::vector<std::string> allowed(replay_buttons.begin(), replay_buttons.end());
    // This pointer addresses the tape but shares ownership of the whole Replay, so the tape stays
    // valid even if last_run is replaced or reset during playback.
    engine().tape().play(std::shared_ptr<const snow::InputTape>(last_run, &last_run->tape),
                         std::move(allowed));
    mainscen7::Levelno = last_run->level;
    engine().set_listener_volume(1);
    engine().load_scene("GamePlaySnow");
}
