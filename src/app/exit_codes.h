// The process's exit codes, one meaning each (the man page and docs/scenarios.md list them).
#pragma once

namespace exit_code {
inline constexpr int ok = 0;
// A scenario's expectation or command failed (the run stops at that line), or a scene could not
// be loaded while a scenario was playing.
inline constexpr int failed = 1;
// A bad command line or a bad script: nothing ran.
inline constexpr int usage = 2;
// Another game holds the data directory.
inline constexpr int locked = 3;
// The data directory cannot be used: not a directory, cannot be created or written, or its
// lock file is not a regular file.
inline constexpr int data_dir = 4;
// The game's own files cannot be used: build.json, or a scene that fails to load during play.
inline constexpr int game_data = 5;
// The window cannot be opened (no display, no OpenGL 3.3) or cannot show the game (its
// renderer could not start).
inline constexpr int no_window = 6;
// --verify-replay: the replay does not prove its run (unreadable, made by another version or
// on other scene data, edited, or not reaching the finish).
inline constexpr int replay = 7;
}  // namespace exit_code
