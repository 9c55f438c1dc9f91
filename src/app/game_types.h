#pragma once

namespace snow {
class ComponentTypes;
}

// Every component type of the engine and the game, for the scene loader and the runner.
void register_all_types(snow::ComponentTypes& types);
