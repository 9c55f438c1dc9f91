/*
 * Fills the caller's type table with the engine's scene and physics components, then with the
 * game's own, one call per class. It keeps no state and makes no choice at run time, so the same
 * types are registered on each call. A new game component needs its header included above and a
 * line in the list; leaving that line out still compiles, so the compiler will not point to the
 * omission.
 */
#include "app/game_types.h"

#include "ads/AdsManager.h"
#include "ads/BannerAds.h"
#include "ads/FireBaseCustomScript.h"
#include "ads/GDPRScript.h"
#include "ads/PrivacyOptions.h"
#include "ads/UmpManager.h"
#include "flow/FirstRunHelp.h"
#include "flow/GhostSetting.h"
#include "flow/LevelLock.h"
#include "flow/PlayerOptions.h"
#include "flow/paint.h"
#include "flow/startscen.h"
#include "frontend/AudioSystem.h"
#include "frontend/AutoTypeText.h"
#include "frontend/GraphicsOptions.h"
#include "frontend/KeyBindings.h"
#include "frontend/LevelTiles.h"
#include "frontend/PaintShop.h"
#include "frontend/RestoreText.h"
#include "frontend/VolumeChannels.h"
#include "frontend/mainscen7.h"
#include "gameplay/AutoHide.h"
#include "gameplay/GhostRun.h"
#include "gameplay/IgnoreCollisions.h"
#include "gameplay/LevelPause.h"
#include "gameplay/PauseRectangle.h"
#include "gameplay/ReplayWatch.h"
#include "gameplay/RouteGuide.h"
#include "gameplay/RunResults.h"
#include "gameplay/RunStats.h"
#include "gameplay/SeatBelt.h"
#include "gameplay/SeatBeltIcon.h"
#include "gameplay/ShowWhenNear.h"
#include "gameplay/SignalLight.h"
#include "gameplay/TruckSounds.h"
#include "gameplay/YardCrane.h"
#include "gameplay/camrotan.h"
#include "gameplay/gammanger7.h"
#include "mission/truckplayer.h"
#include "platform/core/schema.h"
#include "platform/physics/physics_types.h"
#include "platform/scene/scene_types.h"

void register_all_types(snow::ComponentTypes& types) {
    snow::register_scene_types(types);
    snow::register_physics_types(types);
    // From here on the types are the game's own. Each is named as a template argument, so a
    // renamed class has to be renamed here too.
    types.add<startscen>();
    types.add<LevelLock>();
    types.add<mainscen7>();
    types.add<AudioSystem>();
    types.add<AutoTypeText>();
    types.add<gammanger7>();
    types.add<camrotan>();
    types.add<IgnoreCollisions>();
    types.add<truckplayer>();
    types.add<VolumeChannels>();
    types.add<RestoreText>();
    types.add<AutoHide>();
    types.add<PauseRectangle>();
    types.add<LevelPause>();
    types.add<RouteGuide>();
    types.add<RunStats>();
    types.add<RunResults>();
    types.add<GhostRun>();
    types.add<ReplayWatch>();
    // Of the game's component headers above, flow/paint.h is the one whose name is not registered
    // as a type.
    types.add<TruckPaint>();
    types.add<GhostSetting>();
    types.add<LevelTiles>();
    types.add<PaintShop>();
    types.add<SeatBelt>();
    types.add<YardCrane>();
    types.add<ShowWhenNear>();
    types.add<SignalLight>();
    types.add<TruckSounds>();
    types.add<PlayerOptions>();
    types.add<FirstRunHelp>();
    types.add<SeatBeltIcon>();
    types.add<KeyBindings>();
    types.add<GraphicsOptions>();
    // The advertising and consent components are registered like the rest, with no condition on
    // platform or settings.
    types.add<AdsManager>();
    types.add<BannerAds>();
    types.add<UmpManager>();
    types.add<PrivacyOptions>();
    types.add<GDPRScript>();
    types.add<FireBaseCustomScript>();
}
