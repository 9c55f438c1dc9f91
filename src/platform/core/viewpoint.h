// A component the scene can be shown through (the scene layer's Camera). Of those enabled on
// active objects the engine picks the one of the highest depth before each render (of equals,
// the one enabled first) and traces each change; the backend draws through it.
#pragma once

#include "platform/core/component.h"

namespace snow {

class Viewpoint : public Component {
  public:
    virtual float depth() const = 0;
};

}  // namespace snow
