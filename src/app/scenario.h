// The headless scenario runner: scripts that click, wait and expect as a player would
// (docs/scenarios.md lists the commands).
#pragma once

#include <filesystem>
#include <cstdint>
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

struct ScriptCommand {
    int line = 0;
    std::string verb;  // "wait", "expect", ...
    // expect and wait-until: the condition ("scene", "active", ...); app: the state;
    // autopilot: on or off
    std::string what;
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

// Parses the whole script; throws ScriptError at the first bad line. Type, field, operation
// and scene names are checked against the game here, so a typo fails before anything runs.
Script parse_script(std::string_view text, std::string file, const snow::ComponentTypes& types,
                    const snow::BuildSettings& build);

struct RunResult {
    int exit_code = 0;    // 0 every expectation met, 1 a failure
    std::string failure;  // "FILE:LINE: expected ..., found ..."
};

// Starts the game at the first scene of the build and runs the script with a fixed frame time.
// `screenshot NAME` writes NAME.png into `screenshot_dir` (made when missing).
RunResult run_script(Session& session, const Script& script, double fps,
                     const std::filesystem::path& screenshot_dir = ".");
