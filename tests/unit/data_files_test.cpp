// The files the game keeps in its data directory, and its own build.json and scenes, when
// something else stands in their place: a pipe must not block the start-up, a device or a huge
// file must not fill the memory, a link planted where a save is written first must not lead it
// into another file, a full disk must not tear analytics.jsonl.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "platform/core/engine.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/main_thread.h"
#include "platform/core/prefs.h"
#include "platform/core/scene_data.h"
#include "platform/core/schema.h"
#include "platform/physics/terrain.h"
#include "platform/sandbox/ad_network.h"
#include "platform/sandbox/analytics_sink.h"
#include "platform/sandbox/consent_service.h"
#include "support.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_text(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Runs `body`, which must not wait on the pipe at `fifo`. A body still waiting after 10 s is let
// go (both ends of the pipe opened and closed from here, as often as it takes) so that the case
// fails instead of hanging; returns whether it had to be.
bool blocked_on(const fs::path& fifo, const std::function<void()>& body) {
    auto done = std::async(std::launch::async, body);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
        done.get();
        return false;
    }
    // A reader then sees the end of the file, a writer EPIPE (SIGPIPE ignored).
    ::signal(SIGPIPE, SIG_IGN);
    do {
        const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    } while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
    done.get();
    return true;
}

// --- pipes ------------------------------------------------------------------------------------

TEST(DataFiles, APipeInPlaceOfAFileIsRefusedWithoutBlocking) {
    struct Case {
        const char* file;  // made a pipe
        // Does what the game does with the file; what it says goes to `log` or comes back.
        std::function<std::string(const fs::path& dir, snow::Log& log)> use;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"prefs.json",
         [](const fs::path& dir, snow::Log& log) {
             snow::PrefsStore store(dir, log);
             return std::string();
         },
         "prefs.json: unreadable (not a regular file)"},
        {"prefs.json.bak",  // read when prefs.json is missing
         [](const fs::path& dir, snow::Log& log) {
             snow::PrefsStore store(dir, log);
             return std::string();
         },
         "prefs.json.bak: unreadable (not a regular file)"},
        {"prefs.json.tmp",  // where a save is written first
         [](const fs::path& dir, snow::Log& log) {
             snow::PrefsStore store(dir, log);
             store.set_int("coins", 300);
             store.flush_and_wait();
             return std::string();
         },
         "prefs.json: cannot save (prefs.json.tmp: not a regular file)"},
        {"consent.json",
         [](const fs::path& dir, snow::Log& log) {
             snow::sandbox::ConsentService consent(dir, snow::consent::Region::eea, log, nullptr);
             return std::string();
         },
         "consent.json: not a regular file"},
        {"consent.json.tmp",
         [](const fs::path& dir, snow::Log& log) {
             snow::MainThreadQueue queue;
             snow::sandbox::ConsentService consent(dir, snow::consent::Region::eea, log, nullptr);
             consent.attach(queue);
             consent.request_info_update({}, [](auto) {});
             consent.load_and_show_form_if_required([](auto) {});
             consent.answer(true);
             queue.drain([](auto& job) { job(); });
             return std::string();
         },
         "could not store the decision in consent.json (consent.json.tmp: not a regular file)"},
        {"analytics.jsonl",
         [](const fs::path& dir, snow::Log& log) {
             snow::sandbox::AnalyticsSink sink(dir, nullptr, [] { return 1.0; });
             sink.set_log(&log);
             sink.log_event("Game_Started");
             return std::string();
         },
         "cannot append to"},
        {"ad_network.json",
         [](const fs::path& dir, snow::Log&) {
             snow::sandbox::AdNetworkSettings settings;
             try {
                 snow::sandbox::load_ad_network_settings((dir / "ad_network.json").string(),
                                                         &settings);
             } catch (const std::exception& e) {
                 return std::string(e.what());
             }
             return std::string("loaded");
         },
         "ad_network.json: not a regular file"},
        {"build.json",
         [](const fs::path& dir, snow::Log&) {
             try {
                 snow::BuildSettings::load(dir / "build.json");
             } catch (const std::exception& e) {
                 return std::string(e.what());
             }
             return std::string("loaded");
         },
         "build.json: not a regular file"},
        {"splash.json",
         [](const fs::path& dir, snow::Log&) {
             snow::ComponentTypes types;
             try {
                 snow::load_scene_file(dir / "splash.json", types);
             } catch (const snow::SceneError& e) {
                 return std::string(e.what());
             }
             return std::string("loaded");
         },
         "splash.json: not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        test::TempDir dir;
        const fs::path fifo = dir / c.file;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        snow::Log log;
        std::string said;
        EXPECT_FALSE(blocked_on(fifo, [&] { said = c.use(dir.path(), log); }))
            << "waited on the pipe";
        if (said.empty()) {
            EXPECT_TRUE(log.contains(c.says)) << (log.lines().empty() ? "" : log.lines()[0].text);
            EXPECT_EQ(log.error_count(), 1u);
        } else {
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
        }
    }
}

// The small ground the cases below keep in a data directory's cache, and how a scene has it.
void small_ground(snow::Terrain& t) {
    t.size = 100;
    t.resolution = 33;
    t.height = 5;
    t.seed = 9;
}
const std::string small_ground_scene = test::scene_json("s", R"([{"name": "ground", "components": [
    {"type": "Terrain", "size": 100, "resolution": 33, "height": 5, "seed": 9}]}])");

// Keeps the small ground's heights in `dir`'s cache, made in this process as if for the first
// time; returns the file.
fs::path keep_small_ground(const fs::path& dir) {
    snow::Terrain t;
    small_ground(t);
    snow::Terrain::forget_made_heights();
    snow::Terrain::prepare(t, dir);
    snow::Terrain::forget_made_heights();
    fs::path file;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / "cache", ec))
        if (e.path().extension() == ".bin") file = e.path();
    return file;
}

// The ground kept from the last run is read on the menu's worker thread, or by the level load
// when that comes first; the main thread waits for a worker stuck in an open.
TEST(DataFiles, APipeInPlaceOfTheGroundsCacheFileIsRefusedWithoutBlocking) {
    test::TempDir scratch;
    const fs::path name = keep_small_ground(scratch.path()).filename();
    ASSERT_FALSE(name.empty());
    test::TestGame game;
    const fs::path cache = game.user_dir() / "cache";
    fs::create_directories(cache);
    ASSERT_EQ(::mkfifo((cache / name).c_str(), 0644), 0);
    EXPECT_FALSE(blocked_on(cache / name, [&] { game.show(small_ground_scene); }))
        << "waited on the pipe";
    EXPECT_EQ(game.component<snow::Terrain>("ground").heights().size(), 33u * 33u);
    std::vector<std::string> said;
    for (const auto& line : game.log.lines())
        if (line.text.find(name.string()) != std::string::npos) said.push_back(line.text);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(name.string() + ": not a regular file; made again"), std::string::npos)
        << said[0];
    // Kept in its place for the next run.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cache / name)));
    EXPECT_EQ(read_text(cache / name), read_text(scratch / "cache" / name.string()));
}

// The memory this process takes.
long resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, pages = 0;
    statm >> size >> pages;
    return pages * ::sysconf(_SC_PAGESIZE);
}

// A file read whole is bounded before it is read: a link to an endless device, or a file far
// past the bound, costs the game no memory. Each case runs in a child that is stopped as soon
// as it takes 128 MiB more than it started with.
TEST(DataFiles, AnEndlessOrHugeFileIsRefusedUnread) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& file)> make;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"a link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
         "ad_network.json: not a regular file"},
        {"a file of 1 GiB",
         [](const fs::path& f) {
             write_text(f, "{");
             fs::resize_file(f, std::uintmax_t{1} << 30);  // sparse: takes no room on the disk
         },
         "ad_network.json: larger than 65536 bytes"},
    };
    constexpr int too_big = 90, refused = 0, wrong_line = 1, loaded = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const fs::path file = dir / "ad_network.json";
        c.make(file);
        const int code = test::in_child([&] {
            const long start = resident_bytes();
            std::thread([start] {
                for (;;) {
                    if (resident_bytes() - start > (long{128} << 20)) ::_exit(too_big);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }).detach();
            snow::sandbox::AdNetworkSettings settings;
            try {
                snow::sandbox::load_ad_network_settings(file.string(), &settings);
            } catch (const std::exception& e) {
                if (std::string(e.what()).find(c.says) != std::string::npos) return refused;
                std::fprintf(stderr, "said: %s\n", e.what());
                return wrong_line;
            }
            return loaded;
        });
        EXPECT_NE(code, too_big) << "read it into memory";
        EXPECT_EQ(code, refused);
    }
}

// --- temporary files --------------------------------------------------------------------------

// A save is written under a temporary name beside its file and renamed over it. Whatever stands
// at that name (a link planted there, a file a crash left behind) leads the save into no other
// file and does not stop it.
TEST(DataFiles, WhatStandsAtATemporaryNameIsNeverWrittenThrough) {
    struct Save {
        const char* what;
        // Saves something in `dir` and says which file it saved.
        std::function<fs::path(const fs::path& dir, snow::Log& log)> save;
        // Whether the saved file reads back as saved.
        std::function<bool(const fs::path& dir)> saved;
    };
    const std::vector<Save> saves = {
        {"prefs",
         [](const fs::path& dir, snow::Log& log) {
             snow::PrefsStore store(dir, log);
             store.set_int("coins", 300);
             store.flush_and_wait();
             return dir / "prefs.json";
         },
         [](const fs::path& dir) {
             snow::Log log;
             return snow::PrefsStore(dir, log).get_int("coins") == 300;
         }},
        {"consent",
         [](const fs::path& dir, snow::Log& log) {
             snow::MainThreadQueue queue;
             snow::sandbox::ConsentService consent(dir, snow::consent::Region::eea, log, nullptr);
             consent.attach(queue);
             consent.request_info_update({}, [](auto) {});
             queue.drain([](auto& job) { job(); });
             consent.load_and_show_form_if_required([](auto) {});
             consent.answer(true);
             queue.drain([](auto& job) { job(); });
             return dir / "consent.json";
         },
         [](const fs::path& dir) {
             snow::Log log;
             snow::sandbox::ConsentService consent(dir, snow::consent::Region::eea, log, nullptr);
             return consent.decision() == true;
         }},
        {"the ground's cache",
         [](const fs::path& dir, snow::Log&) { return keep_small_ground(dir); },
         [](const fs::path& dir) {
             test::TempDir fresh;
             const fs::path made = keep_small_ground(fresh.path());
             return read_text(made) == read_text(dir / "cache" / made.filename());
         }},
    };
    struct Planted {
        const char* what;
        // Puts something at `tmp`; `dir` holds the file a link leads to.
        std::function<void(const fs::path& tmp, const fs::path& dir)> plant;
    };
    const std::vector<Planted> planted = {
        {"a link to another file",
         [](const fs::path& tmp, const fs::path& dir) {
             write_text(dir / "precious", "precious");
             fs::create_symlink(dir / "precious", tmp);
         }},
        {"a link to nowhere",
         [](const fs::path& tmp, const fs::path& dir) {
             fs::create_symlink(dir / "nowhere", tmp);
         }},
        {"a file left by a crash",
         [](const fs::path& tmp, const fs::path&) { write_text(tmp, "{"); }},
    };
    for (const auto& s : saves) {
        for (const auto& p : planted) {
            SCOPED_TRACE(std::string(s.what) + ", " + p.what);
            test::TempDir dir, elsewhere;
            const fs::path data = dir / "data";
            // The file's name is known from a first save, which is then undone.
            fs::path file;
            {
                snow::Log log;
                file = s.save(data, log);
            }
            ASSERT_FALSE(file.empty());
            fs::remove(file);
            fs::path tmp = file;
            tmp += ".tmp";
            p.plant(tmp, elsewhere.path());

            snow::Log log;
            EXPECT_EQ(s.save(data, log), file);
            EXPECT_EQ(log.error_count(), 0u) << log.lines()[0].text;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << "not a file of its own";
            EXPECT_TRUE(s.saved(data));
            EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));
            EXPECT_FALSE(fs::exists(elsewhere / "nowhere"));
            if (fs::exists(elsewhere / "precious")) {
                EXPECT_EQ(read_text(elsewhere / "precious"), "precious");
            }
        }
    }
}

// --- analytics.jsonl --------------------------------------------------------------------------

// Every line ends in a newline and is one JSON object.
::testing::AssertionResult whole_lines(const std::string& text) {
    if (!text.empty() && text.back() != '\n')
        return ::testing::AssertionFailure() << "torn last line in: " << text;
    std::size_t pos = 0;
    for (std::size_t nl; (nl = text.find('\n', pos)) != std::string::npos; pos = nl + 1) {
        const std::string line = text.substr(pos, nl - pos);
        if (!nlohmann::json::accept(line))
            return ::testing::AssertionFailure() << "line does not parse: " << line;
    }
    return ::testing::AssertionSuccess();
}

std::size_t count_lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(AnalyticsFile, AFullDiskLeavesOnlyWholeLines) {
    const std::string earlier = R"({"time":1,"session":"0123456789abcdef","event":"Game_Started"})"
                                "\n";
    // Room left on the "disk" for the next event: nothing, one byte, half a line, all but the
    // newline. The event's line is about 60 bytes.
    for (const std::size_t room : {0, 1, 30, 59}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
        test::TempDir dir;
        const fs::path file = dir / "analytics.jsonl";
        write_text(file, earlier);
        // The file size limit stands in for the full disk: a write past it is cut short.
        const int code = test::in_child([&] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{earlier.size() + room, RLIM_INFINITY};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
            snow::Log log;
            snow::sandbox::AnalyticsSink sink(dir.path(), nullptr, [] { return 2.0; });
            sink.set_log(&log);
            sink.log_event("Game_Started");
            sink.log_event("Game_Started");  // a second one fails too and says nothing more
            if (log.error_count() != 1 || !log.contains("events are lost")) return 3;
            return 0;
        });
        ASSERT_EQ(code, 0);
        const std::string after = read_text(file);
        EXPECT_TRUE(whole_lines(after));
        EXPECT_EQ(after, earlier);

        // The next run, with room again, appends its event on a line of its own.
        snow::Log log;
        {
            snow::sandbox::AnalyticsSink sink(dir.path(), nullptr, [] { return 3.0; });
            sink.set_log(&log);
            sink.log_event("Game_Started");
        }
        const std::string next = read_text(file);
        EXPECT_TRUE(whole_lines(next));
        EXPECT_EQ(count_lines(next), 2u);
        EXPECT_EQ(log.error_count(), 0u);
    }
}

TEST(AnalyticsFile, ATornLastLineIsCutBackAtStart) {
    const std::string line = R"({"time":1,"session":"0123456789abcdef","event":"Game_Started"})"
                             "\n";
    const std::string many = [&] {
        std::string s;
        while (s.size() < 10000)
            s += line;
        return s;
    }();
    struct Case {
        const char* what;
        std::string whole;  // the complete lines before the tear
        std::string torn;   // what follows the last newline
    };
    const std::vector<Case> cases = {
        {"half a line", line, line.substr(0, 30)},
        {"all but the newline", line, line.substr(0, line.size() - 1)},
        {"only a torn line", "", line.substr(0, 12)},
        {"zeros after a crash", line, std::string(512, '\0')},
        {"a long file", many, line.substr(0, 40)},
        {"a torn line longer than a block", many, std::string(9000, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const fs::path file = dir / "analytics.jsonl";
        write_text(file, c.whole + c.torn);
        snow::Log log;
        {
            snow::sandbox::AnalyticsSink sink(dir.path(), nullptr, [] { return 2.0; });
            sink.set_log(&log);
            sink.log_event("Game_Started");
            sink.log_event("Game_Started");
        }
        const std::string after = read_text(file);
        EXPECT_TRUE(whole_lines(after));
        EXPECT_EQ(after.substr(0, c.whole.size()), c.whole);
        EXPECT_EQ(count_lines(after), count_lines(c.whole) + 2);
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.contains("analytics.jsonl: cut back a torn last line (" +
                                 std::to_string(c.torn.size()) + " bytes)"));
    }
    // A file of whole lines is left as it is, without a word.
    test::TempDir dir;
    write_text(dir / "analytics.jsonl", line);
    snow::Log log;
    {
        snow::sandbox::AnalyticsSink sink(dir.path(), nullptr, [] { return 2.0; });
        sink.set_log(&log);
        sink.log_event("Game_Started");
    }
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(count_lines(read_text(dir / "analytics.jsonl")), 2u);
}

// --- files the game may not read --------------------------------------------------------------

namespace denied {
// The file name whose opens fail with EACCES while a case runs.
std::string name;
int fault(const fs::path& path, int) {
    return path.filename() == name ? EACCES : 0;
}

// Installs the fault for one name for the lifetime of the object.
struct Deny {
    explicit Deny(std::string file) {
        name = std::move(file);
        snow::set_open_fault(&fault);
    }
    ~Deny() {
        snow::set_open_fault(nullptr);
        name.clear();
    }
};
}  // namespace denied

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

const std::string coins_300 =
    R"({"format":"snowhaul-prefs","version":1,"entries":[{"key":"coins","int":300}]})";
const std::string consent_given =
    R"({"format": "snowhaul-consent", "version": 1, "decision": "accept"})";

TEST(UnreadableFiles, APrefsFileTheGameMayNotReadIsLeftAloneAndNotSavedOver) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // written before the start
        const char* denied;
        std::vector<std::string> after;  // the directory's files after the run
        std::int32_t coins_later;        // once the file can be read again
    };
    const std::vector<Case> cases = {
        {"prefs.json", {{"prefs.json", coins_300}}, "prefs.json", {"prefs.json"}, 300},
        {"the last good copy, with prefs.json missing",
         {{"prefs.json.bak", coins_300}},
         "prefs.json.bak",
         {"prefs.json.bak"},
         300},
        // The unreadable prefs.json is set aside as always; the copy behind it is not touched.
        {"the last good copy, with prefs.json broken",
         {{"prefs.json", "{"}, {"prefs.json.bak", coins_300}},
         "prefs.json.bak",
         {"prefs.json.bak", "prefs.json.corrupt-"},
         300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        for (const auto& [name, text] : c.files)
            write_text(dir / name, text);
        snow::Log log;
        {
            denied::Deny deny(c.denied);
            snow::PrefsStore store(dir.path(), log);
            EXPECT_EQ(store.get_int("coins"), 0) << "defaults";
            store.set_int("coins", 5);
            store.flush_and_wait();
            store.set_int("coins", 6);  // and once more at the end of the run
        }
        ASSERT_EQ(log.lines().size(), 1u);
        const std::string line = log.lines()[0].text;
        EXPECT_NE(line.find(std::string(c.denied) + ": cannot open: Permission denied"),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find("left as it is"), std::string::npos) << line;
        EXPECT_NE(line.find("progress will not be saved"), std::string::npos) << line;
        // Nothing written, moved or made beside it.
        std::vector<std::string> after = names_in(dir.path());
        for (auto& name : after)
            if (name.starts_with("prefs.json.corrupt-")) name = "prefs.json.corrupt-";
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(read_text(dir / c.denied), coins_300);

        // A later start that can read it finds the player's progress.
        snow::Log later;
        snow::PrefsStore store(dir.path(), later);
        EXPECT_EQ(store.get_int("coins"), c.coins_later);
    }
}

TEST(UnreadableFiles, AConsentFileTheGameMayNotReadIsLeftAloneAndNotSavedOver) {
    test::TempDir dir;
    write_text(dir / "consent.json", consent_given);
    snow::Log log;
    {
        denied::Deny deny("consent.json");
        snow::MainThreadQueue queue;
        snow::sandbox::ConsentService consent(dir.path(), snow::consent::Region::eea, log, nullptr);
        consent.attach(queue);
        EXPECT_FALSE(consent.decision());
        // Played with no decision: asked, and the answer holds for this run only.
        consent.request_info_update({}, [](auto) {});
        queue.drain([](auto& job) { job(); });
        consent.load_and_show_form_if_required([](auto) {});
        ASSERT_TRUE(consent.form_open());
        consent.answer(false);
        queue.drain([](auto& job) { job(); });
        EXPECT_EQ(consent.decision(), false);
    }
    ASSERT_EQ(log.lines().size(), 1u);
    const std::string line = log.lines()[0].text;
    EXPECT_NE(line.find("consent.json: cannot open: Permission denied; left as it is"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("the answer will not be stored"), std::string::npos) << line;
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"consent.json"});
    EXPECT_EQ(read_text(dir / "consent.json"), consent_given);

    snow::Log later;
    snow::sandbox::ConsentService consent(dir.path(), snow::consent::Region::eea, later, nullptr);
    EXPECT_EQ(consent.decision(), true);
}

// The same with real permissions: chmod 000 as an ordinary user (root runs the game's part as
// nobody, since permission bits do not stop root).
TEST(UnreadableFiles, Chmod000IsNotCorruption) {
    test::TempDir dir;
    write_text(dir / "prefs.json", coins_300);
    write_text(dir / "consent.json", consent_given);
    ::chmod(dir.path().c_str(), 0777);
    ::chmod((dir / "prefs.json").c_str(), 0);
    ::chmod((dir / "consent.json").c_str(), 0);
    const int code = test::in_child(
        [&] {
            snow::Log log;
            {
                snow::PrefsStore store(dir.path(), log);
                if (store.get_int("coins") != 0) return 1;
                store.set_int("coins", 5);
            }
            snow::sandbox::ConsentService consent(dir.path(), snow::consent::Region::eea, log,
                                                  nullptr);
            if (consent.decision()) return 2;
            if (log.lines().size() != 2) return 3;
            for (const auto& l : log.lines())
                if (l.text.find("Permission denied") == std::string::npos) return 4;
            return 0;
        },
        /*as_ordinary_user=*/true);
    ::chmod((dir / "prefs.json").c_str(), 0644);
    ::chmod((dir / "consent.json").c_str(), 0644);
    if (code == test::cannot_drop_root) GTEST_SKIP() << "cannot run as an ordinary user";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"consent.json", "prefs.json"}));
    EXPECT_EQ(read_text(dir / "prefs.json"), coins_300);
    EXPECT_EQ(read_text(dir / "consent.json"), consent_given);
}

}  // namespace
