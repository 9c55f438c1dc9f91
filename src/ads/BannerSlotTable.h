// The 25 banner slots, one row each, in the order the ad manager declares their fields: the
// view field's name after "bannerView" (its flags add "Loaded" and "Showing"), the slot's id,
// its kind, its position and the ad manager's show operation for it. BannerSlots makes its
// fields, ids and rows from this table, AdsManager its show operations, and the tests their
// cases, so a slot is spelled once.
//
//   X(name, id, kind, position, show operation)
#pragma once

// clang-format off
#define SNOWHAUL_BANNER_SLOTS(X)                                                                      \
    X(Top,                            top,                               standard,        top,          showAdMobBannerTop)                            \
    X(Bottom,                         bottom,                            standard,        bottom,       showAdMobBannerBottom)                         \
    X(TopLeft,                        top_left,                          standard,        top_left,     showAdMobBannerTopLeft)                        \
    X(TopRight,                       top_right,                         standard,        top_right,    showAdMobBannerTopRight)                       \
    X(BottomLeft,                     bottom_left,                       standard,        bottom_left,  showAdMobBannerBottomLeft)                     \
    X(BottomRight,                    bottom_right,                      standard,        bottom_right, showAdMobBannerBottomRight)                    \
    X(Center,                         center,                            standard,        center,       showAdMobBannerCenter)                         \
    X(RectangleTop,                   rectangle_top,                     rectangle,       top,          showAdMobRectangleBannerTop)                   \
    X(RectangleBottom,                rectangle_bottom,                  rectangle,       bottom,       showAdMobRectangleBannerBottom)                \
    X(RectangleTopLeft,               rectangle_top_left,                rectangle,       top_left,     showAdMobRectangleBannerTopLeft)               \
    X(RectangleTopRight,              rectangle_top_right,               rectangle,       top_right,    showAdMobRectangleBannerTopRight)              \
    X(RectangleBottomLeft,            rectangle_bottom_left,             rectangle,       bottom_left,  showAdMobRectangleBannerBottomLeft)            \
    X(RectangleBottomRight,           rectangle_bottom_right,            rectangle,       bottom_right, showAdMobRectangleBannerBottomRight)           \
    X(RectangleCenter,                rectangle_center,                  rectangle,       center,       showAdMobRectangleBannerCenter)                \
    X(FullAdaptiveCentre,             full_adaptive_centre,              full_adaptive,   center,       showAdmobAdpativeBannerCenter)                 \
    X(FullAdaptiveTop,                full_adaptive_top,                 full_adaptive,   top,          showAdmobAdpativeBannerTop)                    \
    X(FullAdaptiveBottom,             full_adaptive_bottom,              full_adaptive,   bottom,       showAdmobAdpativeBannerBottom)                 \
    X(CustomWidthAdaptiveTop,         custom_width_adaptive_top,         custom_adaptive, top,          showAdmobAdpativeBannerTopCustomWidth)         \
    X(CustomWidthAdaptiveTopLeft,     custom_width_adaptive_top_left,    custom_adaptive, top_left,     showAdmobAdpativeBannerTopLeftCustomWidth)     \
    X(CustomWidthAdaptiveTopRight,    custom_width_adaptive_top_right,   custom_adaptive, top_right,    showAdmobAdpativeBannerTopRightCustomWidth)    \
    X(CustomWidthAdaptiveBottom,      custom_width_adaptive_bottom,      custom_adaptive, bottom,       showAdmobAdpativeBannerBottomCustomWidth)      \
    X(CustomWidthAdaptiveBottomLeft,  custom_width_adaptive_bottom_left, custom_adaptive, bottom_left,  showAdmobAdpativeBannerBottomLeftCustomWidth)  \
    X(CustomWidthAdaptiveBottomRight, custom_width_adaptive_bottom_right,custom_adaptive, bottom_right, showAdmobAdpativeBannerBottomRightCustomWidth) \
    X(SmartTop,                       smart_top,                         smart,           top,          showAdmobSmartBannerTop)                       \
    X(SmartBottom,                    smart_bottom,                      smart,           bottom,       showAdmobSmartBannerBottom)
// clang-format on
