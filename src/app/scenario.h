// The headless scenario runner: scripts that click, wait and expect as a player would
// (docs/scenarios.md lists the commands).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace snow {
class ComponentTypes;
struct BuildSettings;
}  // namespace snow
class Session;

// "FILE:LINE: message"
class ScriptError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One command as the runner needs it; a parsed script costs about 150 bytes a command
// besides its words (docs/scenarios.md). clang-tidy's exception-escape check follows the
// struct's implicit constructors into nlohmann::json's and finds a throw there, in the library;
// a struct holding nothing but a json is flagged the same.
struct ScriptCommand {  // NOLINT(bugprone-exception-escape)
    int line = 0;
    std::string_view verb;  // "wait", "expect", ...: the parser's own spellings, never freed
    // expect and wait-until: the condition ("scene", "active", ...); app: the state;
    // autopilot: on or off
    std::string_view what;
    std::vector<std::string> args;  // remaining words (quoted strings unquoted)
    double number = 0;
    std::int64_t integer = 0;
    std::optional<std::int32_t> arg;  // call's INT
    nlohmann::json value;             // set's JSON
    double within = 0;                // wait-until's SECONDS
    std::string condition;            // wait-until's condition as written, for its message
};

struct Script {
    std::string file;  // as given, for messages
    std::vector<ScriptCommand> commands;
};

// A script is refused past this size, before it is parsed: the ten-level campaign is about 7 KB,
// and a parsed command costs about 150 bytes (a 1 MiB script of one-word lines, some 200,000
// commands, takes about 30 MB).
inline constexpr std::uintmax_t max_script_bytes = std::uintmax_t{1024} * 1024;

// The text of a script file, or of a pipe (`--script <(...)`) read until its writer closes it;
// null with a one-line reason when it is neither, cannot be read, is over max_script_bytes or
// is a pipe nothing came through.
std::optional<std::string> read_script(const std::filesystem::path& path, std::string* error);

// Parses the whole script; throws ScriptError at the first bad line. Type, field, operation
// and scene names are checked against the game here, so a typo fails before anything runs.
Script parse_script(std::string_view text, std::string file, const snow::ComponentTypes& types,
                    const snow::BuildSettings& build);

// The script language as the parser knows it: every command's first word, and every name an
// expectation (`expect NAME ...`, `wait-until SECONDS NAME ...`) can have, in the parser's order.
std::vector<std::string_view> script_verbs();
std::vector<std::string_view> script_expectations();

struct RunResult {
    int exit_code = 0;    // 0 every expectation met, 1 a failure, 6 a window that cannot show
    std::string failure;  // "FILE:LINE: expected ..., found ..."
};

// Starts the game at the first scene of the build and runs the script with a fixed frame time.
// `screenshot NAME` writes NAME.png into `screenshot_dir` (made when missing).
RunResult run_script(Session& session, const Script& script, double fps,
                     const std::filesystem::path& screenshot_dir = ".");
