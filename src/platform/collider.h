// Box colliders: solid, or triggers that report the bodies entering them. A disabled
// collider reports nothing.
#pragma once

#include "platform/component.h"
#include "platform/math.h"

namespace snow {

template <class T>
class Schema;

class BoxCollider : public Component {
public:
    static constexpr const char* type_name = "BoxCollider";
    static void describe(Schema<BoxCollider>& s);

    Vec3 size{1, 1, 1};
    Vec3 center{};
    bool is_trigger = false;
};

}  // namespace snow
