/*
 * Keeps the game's options in an INI file through QSettings, each as a short text under its own
 * key. Loading starts from default options and replaces a value only when its stored text parses,
 * so one bad entry does not cost the others. Saving writes every key in the form that loading
 * reads back, so the two must change together.
 */
#include "app/platform/settings_store.h"

#include <QSettings>

namespace kestrane {

namespace {

constexpr const char* kOrganisation = "kestrane";
constexpr const char* kApplication = "kestrane";

// QSettings takes the part before a slash as the INI section, so "mouse/invert" is stored as
// invert under [mouse]. Renaming a key orphans the values users have already saved.
constexpr const char* kSensitivityKey = "mouse/sensitivity";
constexpr const char* kInvertKey = "mouse/invert";
constexpr const char* kVolumeKey = "sound/volume";
constexpr const char* kLanguageKey = "language";
constexpr const char* kWindowKey = "window";
constexpr const char* kRenderScaleKey = "renderScale";
constexpr const char* kFramePaceKey = "framePace";
constexpr const char* kKeysKey = "keys";
constexpr const char* kEnglish = "en";
constexpr const char* kRussian = "ru";

QSettings openSettings() {
  // QSettings cannot be copied or moved; this works because the returned temporary is built
  // directly in the caller's variable.
  return QSettings(QSettings::IniFormat, QSettings::UserScope, kOrganisation, kApplication);
}

std::string stored(const QSettings& settings, const char* key) {
  return settings.value(key).toString().toStdString();
}

}  // namespace

GameOptions SettingsStore::load() {
  GameOptions options;
  const QSettings settings = openSettings();
  // A file that cannot be accessed or parsed yields the defaults as a whole.
  if (settings.status() != QSettings::NoError) return options;
  if (const auto sensitivity = parseMouseSensitivity(stored(settings, kSensitivityKey)))
    options.mouseSensitivity = *sensitivity;
  const std::string invert = stored(settings, kInvertKey);
  // Only these two exact words count: "1" or "True" leaves the default.
  if (invert == "true" || invert == "false") options.invertLook = invert == "true";
  if (const auto volume = parseVolumePercent(stored(settings, kVolumeKey)))
    options.volumePercent = *volume;
  if (stored(settings, kLanguageKey) == kEnglish) options.language = CaptionLanguage::English;
  if (const auto window = parseWindowSize(stored(settings, kWindowKey))) options.window = window;
  if (const auto scale = parseRenderScale(stored(settings, kRenderScaleKey)))
    options.renderScale = *scale;
  if (const auto pace = parseFramePace(stored(settings, kFramePaceKey))) options.framePace = *pace;
  if (const auto keys = parseKeyBindings(stored(settings, kKeysKey)).bindings) options.keys = *keys;
  return options;
}

void SettingsStore::save(const GameOptions& options) {
  QSettings settings = openSettings();
  settings.setValue(kSensitivityKey,
                    QString::fromStdString(sensitivityText(options.mouseSensitivity)));
  settings.setValue(kInvertKey, options.invertLook ? "true" : "false");
  settings.setValue(kVolumeKey, options.volumePercent);
  settings.setValue(kLanguageKey,
                    options.language == CaptionLanguage::English ? kEnglish : kRussian);
  settings.setValue(kWindowKey, QString::fromStdString(windowText(options.window)));
  settings.setValue(kRenderScaleKey, QString::fromStdString(renderScaleText(options.renderScale)));
  settings.setValue(kFramePaceKey, QString::fromStdString(framePaceText(options.framePace)));
  settings.setValue(kKeysKey, QString::fromStdString(keyBindingsText(options.keys)));
  // Writes the changes out now instead of leaving them to the destructor.
  settings.sync();
}

}  // namespace kestrane
