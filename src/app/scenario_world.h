// What the scenario runner's commands and its expectations share: the session, the objects and
// components a script names (each found once, forgotten when the scene changes), and how a step
// of a script fails. Private to the runner (scenario_run.cpp, scenario_expect.cpp).
#pragma once

#include <map>
#include <string>

#include "app/exit_codes.h"
#include "app/scenario.h"
#include "platform/core/engine.h"

namespace snow {
class CarController;
}

// A step of the script that did not hold: the run ends with its message.
struct ScriptFailure {
    std::string message;
    int exit_code = exit_code::failed;
};
[[noreturn]] inline void fail(std::string what) {
    throw ScriptFailure{std::move(what)};
}

// A number as the runner's messages write it.
std::string fmt(double d);

class ScriptWorld {
  public:
    explicit ScriptWorld(Session& session);
    Session& session() { return s_; }
    snow::Engine& engine() { return e_; }

    // Names and paths of live objects do not change, so what a name found stays found while
    // the object lives and the scene stays; `wait-until` asks every frame. A TYPE.FIELD
    // reference is scene data that game code never writes, but `set` can point it elsewhere:
    // it is found once per command (and again after a scene change), not every frame, which
    // would cost a pass over every object. Tags follow which objects are active and are looked
    // up each time. One that cannot be found is a ScriptFailure.
    snow::GameObject& object(const std::string& name);
    // The one live component of the type.
    snow::Component& single(const std::string& type);
    // The one live CarController.
    snow::CarController& truck();
    // A new command: TYPE.FIELD references are looked up again.
    void next_command() { command_objects_.clear(); }

  private:
    void forget_on_scene_change();

    Session& s_;
    snow::Engine& e_;
    std::map<std::string, snow::ObjectRef> objects_;
    std::map<std::string, snow::ObjectRef> command_objects_;  // TYPE.FIELD, for one command
    std::map<std::string, snow::ComponentRefBase> singles_;
    const snow::Scene* cached_scene_ = nullptr;
};

// Whether a condition holds, and what it found, in the words of a failure message.
struct Verdict {
    bool held = false;
    std::string expected;
    std::string found;
};

// An expect or wait-until condition's check (scenario_expect.cpp), found once for its command;
// one the runner does not know never holds.
using Check = Verdict (*)(ScriptWorld& world, const ScriptCommand& c);
Check check_for(const ScriptCommand& c);
