#include "ads/FireBaseCustomScript.h"

#include "platform/core/engine.h"
#include "platform/core/schema.h"
#include "platform/sdk/analytics_sdk.h"

void FireBaseCustomScript::describe(snow::Schema<FireBaseCustomScript>&) {}

void FireBaseCustomScript::start() {
    auto* sdk = engine().analytics();
    if (!sdk) return;
    // The continuation runs on the SDK's own thread, possibly after this scene is gone: it
    // uses the SDK and the (thread-safe) log only, both of which outlive every scene.
    snow::Log* log = &engine().log();
    sdk->check_and_fix_dependencies([sdk, log](snow::analytics::DependencyStatus status) {
        if (status == snow::analytics::DependencyStatus::available) {
            sdk->default_app();
            log->info("Dependicies Found");
            sdk->log_event("Game_Started");
        } else {
            log->error(std::string("Could not resolve all Firebase dependencies: ") +
                       snow::analytics::to_string(status));
        }
    });
}
