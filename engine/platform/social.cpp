/*
 * Keeps the app id and locale of the first Init; the _initialized flag makes later calls leave
 * them alone and at most warn.
 */
#include "engine/platform/social.h"

#include "engine/core/log.h"

namespace wyrm {

void Social::Init(std::string_view appId, std::string_view locale) {
  if (_initialized) {
    if (appId != _appId) {
      _log.Warn("social: already initialised with app id '{}'; ignoring '{}'", _appId, appId);
    }
    return;
  }
  _initialized = true;
  _appId = appId;
  _locale = locale;
  _log.Info("social: initialised with app id '{}' (locale {})", _appId, _locale);
}

}  // namespace wyrm
