// The options kept with QSettings in the user's configuration folder
// ($XDG_CONFIG_HOME/kestrane/kestrane.ini, else ~/.config/kestrane/kestrane.ini).
#pragma once

#include "app/options.h"

namespace kestrane {

class SettingsStore : public OptionsStore {
 public:
  // Missing, broken or out-of-range values read as the defaults.
  GameOptions load() override;
  void save(const GameOptions& options) override;
};

}  // namespace kestrane
