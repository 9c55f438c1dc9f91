// The analytics start-up: checks the analytics SDK's dependencies when its scene starts and,
// once they are there, logs "Game_Started".
#pragma once

#include "platform/core/component.h"

class FireBaseCustomScript : public snow::Component {
  public:
    static constexpr const char* type_name = "FireBaseCustomScript";
    static void describe(snow::Schema<FireBaseCustomScript>& s);

    // When its scene starts: the asynchronous check, with the continuation below.
    void start() override;
};
