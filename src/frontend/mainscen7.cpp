#include "frontend/mainscen7.h"

#include "platform/schema.h"

std::int32_t mainscen7::Levelno = 0;

void mainscen7::describe(snow::Schema<mainscen7>& s) {
    s.statics([] { Levelno = 0; });
}
