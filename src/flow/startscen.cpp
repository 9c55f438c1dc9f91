/*
 * Starting the component launches one sequence, which waits and then has the engine load the menu
 * scene.
 */
#include "flow/startscen.h"

#include "platform/core/engine.h"
#include "platform/core/schema.h"

void startscen::describe(snow::Schema<startscen>&) {}

void startscen::start() {
    start_sequence("scenload", scenload());
}

snow::Sequence startscen::scenload() {
    co_await snow::wait(4);
    engine().load_scene("mainscen7");
}
