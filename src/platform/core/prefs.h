// The preference store: typed 32-bit int / float values under case-sensitive keys, kept in
// memory and written behind to one file in the data directory.
//
// Writes from game code touch memory only. The file is replaced atomically (temporary file,
// fsync, rename, directory fsync) by a writer thread that the store owns, so a slow disk never
// stalls a frame; snapshots are written in the order they were taken, so an older snapshot
// never overwrites a newer one. Before each replace the previous file is kept beside it as the
// last good copy ("<file>.bak"). A file that cannot be read is moved aside under a new name,
// never deleted; the store then falls back to the last good copy, else to defaults. A file the
// game may not read (permissions) is left where it is, and nothing is saved in that run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace snow {

class Log;

using PrefValue = std::variant<std::int32_t, float>;

// Parses the text of a preference file. Entries of the wrong type or out of range are skipped
// and counted in `skipped`; a file that is not a preference file at all yields std::nullopt
// and a reason in `error` (with the place in the text). Deeply nested input is refused.
struct PrefParseResult {
    std::map<std::string, PrefValue, std::less<>> values;
    std::size_t skipped = 0;
    std::string first_skip;  // why the first skipped entry was skipped
};
std::optional<PrefParseResult> parse_prefs(std::string_view text, std::string* error);
std::string serialize_prefs(const std::map<std::string, PrefValue, std::less<>>& values);

class PrefsStore {
  public:
    static constexpr double flush_interval = 0.5;  // seconds of real time

    // Reads `dir`/prefs.json (creating `dir` if needed). Problems are logged, never thrown.
    PrefsStore(std::filesystem::path dir, Log& log);
    // A fresh install's store that reads and writes nothing, for a run that keeps nothing (a
    // replay being proved); `dir` is still the data directory that file() names (the ground's
    // cache is found there).
    struct InMemory {};
    PrefsStore(std::filesystem::path dir, Log& log, InMemory);
    ~PrefsStore();  // writes what is dirty and waits for the writer
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    // Reads of an absent key, or of a key that holds the other type, return `fallback`.
    std::int32_t get_int(std::string_view key, std::int32_t fallback = 0) const;
    float get_float(std::string_view key, float fallback = 0.0f) const;
    std::optional<PrefValue> find(std::string_view key) const;

    void set_int(std::string_view key, std::int32_t value);
    void set_float(std::string_view key, float value);

    // Called once a frame with the real (wall-clock) time in seconds: hands a snapshot to the
    // writer when dirty and at least flush_interval has passed since the last hand-over.
    void tick(double real_now);
    // Hands a snapshot to the writer now (scene load, going to the background).
    void flush();
    // flush() and wait until everything handed over is on disk (quit, tests).
    void flush_and_wait();

    // Called on the writing (main) thread for every set_*; used for the trace.
    std::function<void(std::string_view key, const PrefValue& value)> on_write;

    const std::filesystem::path& file() const;
    bool dirty() const;
    // Number of snapshots the writer has finished (written or failed).
    std::uint64_t writes_done() const;

  private:
    struct Writer;
    void set(std::string_view key, PrefValue value);
    void load();

    std::filesystem::path dir_;
    std::filesystem::path file_;
    Log& log_;
    std::map<std::string, PrefValue, std::less<>> values_;
    bool dirty_ = false;
    // The file (or its last good copy) could not be read for lack of permission: nothing is
    // written over it in this run.
    bool read_only_ = false;
    double last_flush_ = -1e300;
    std::unique_ptr<Writer> writer_;
};

}  // namespace snow
