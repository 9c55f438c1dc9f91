// How the runner (and later debugging tools) name objects and components of the running game.
//
// An OBJECT is one of:
//   a/b/c              a path from its scene's root
//   name               a name unique among the loaded objects
//   TYPE.FIELD[N]      the object a field of the one live component of TYPE refers to
//   tag:TAG            the first active object with that tag (under the current level first)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"

// Null with a reason (listing candidates) when the name is unknown or ambiguous.
snow::GameObject* find_object(snow::Engine& engine, std::string_view name, std::string* why);
// The one live component of the type; null with a reason when there are none or several.
snow::Component* find_single_component(snow::Engine& engine, std::string_view type,
                                       std::string* why);
// Every object of the loaded scenes, in draw order.
std::vector<snow::GameObject*> all_objects(snow::Engine& engine);
