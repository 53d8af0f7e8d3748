// The form's options panel: the player's options put into effect, and the panel that changes
// and keeps them.
#include <algorithm>
#include <iterator>
#include <string>

#include "app/form.h"
#include "app/form_layout.h"
#include "app/key_bindings.h"
#include "app/texts.h"
#include "base/audio_backend.h"
#include "render/render_scale.h"

namespace kestrane {

void TForm1::useOptions(const GameOptions& options, OptionsStore* store) {
  options_ = options;
  optionsStore_ = store;
  applyOptions(true);
}

void TForm1::applyOptions(bool atStart) {
  w_.mouseSensitivity = options_.mouseSensitivity;
  w_.invertLook = options_.invertLook;
  view_.setKeyBindings(options_.keys);
  if (scaleRender_) scaleRender_(options_.renderScale);
  if (paceFrames_) paceFrames_(options_.framePace);
  if (w_.audio && (!atStart || options_.volumePercent != kMaxVolumePercent))
    w_.audio->setMasterGain(volume());
  // Every caption the table has in both languages; names and numbers stay as they are.
  for (const ComponentLayout& row : formLayout()) {
    if (englishOf(row.caption) == nullptr) continue;
    const bool written = view_.caption(row.component) == row.caption ||
                         view_.caption(row.component) == englishOf(row.caption);
    if (written) view_.setCaption(row.component, inChosenLanguage(row.caption));
  }
  // The help names the keys as they are bound.
  view_.setCaption(Component::Memo1, inChosenLanguage(helpText(options_.keys)));
  showOptionSwitches(options_);
}

float TForm1::volume() const {
  return static_cast<float>(options_.volumePercent) / kMaxVolumePercent;
}

void TForm1::showOptionSwitches(const GameOptions& pending) {
  view_.setCaption(Component::InvertButton,
                   inChosenLanguage(pending.invertLook ? "инверсия: да" : "инверсия: нет"));
  // The language is named in its own words, so that either can find it.
  view_.setCaption(Component::LanguageButton, pending.language == CaptionLanguage::English
                                                  ? "language: English"
                                                  : "язык: русский");
  view_.setCaption(
      Component::RenderScaleButton,
      pending.renderScale == kAutoRenderScale
          ? inChosenLanguage("качество: авто")
          : inChosenLanguage("качество: ") + renderScaleText(pending.renderScale) + " %");
  view_.setCaption(Component::FramePaceButton,
                   pending.framePace == kScreenFramePace
                       ? inChosenLanguage("кадры: экран")
                       : inChosenLanguage("кадры: ") + framePaceText(pending.framePace));
}

void TForm1::OptionsButtonClick() {
  pendingOptions_ = options_;
  view_.setCaption(Component::SensitivityEdit, sensitivityText(options_.mouseSensitivity));
  view_.setCaption(Component::VolumeEdit, std::to_string(options_.volumePercent));
  view_.setCaption(Component::WindowEdit, windowText(options_.window));
  view_.setCaption(Component::KeysEdit, keyBindingsText(options_.keys));
  showOptionSwitches(pendingOptions_);
  view_.setVisible(Component::OptionsPanel, true);
}

void TForm1::InvertButtonClick() {
  pendingOptions_.invertLook = !pendingOptions_.invertLook;
  showOptionSwitches(pendingOptions_);
}

void TForm1::RenderScaleButtonClick() {
  // auto, then each fixed scale from the largest, then auto again.
  int32_t next = kAutoRenderScale;
  if (pendingOptions_.renderScale == kAutoRenderScale) {
    next = kChoosableRenderScales[0];
  } else {
    const auto* at = std::find(std::begin(kChoosableRenderScales), std::end(kChoosableRenderScales),
                               pendingOptions_.renderScale);
    if (at != std::end(kChoosableRenderScales) && at + 1 != std::end(kChoosableRenderScales))
      next = *(at + 1);
  }
  pendingOptions_.renderScale = next;
  showOptionSwitches(pendingOptions_);
}

void TForm1::FramePaceButtonClick() {
  const auto* at = std::find(std::begin(kChoosableFramePaces), std::end(kChoosableFramePaces),
                             pendingOptions_.framePace);
  pendingOptions_.framePace =
      at == std::end(kChoosableFramePaces) || at + 1 == std::end(kChoosableFramePaces)
          ? kChoosableFramePaces[0]
          : *(at + 1);
  showOptionSwitches(pendingOptions_);
}

void TForm1::LanguageButtonClick() {
  pendingOptions_.language = pendingOptions_.language == CaptionLanguage::English
                                 ? CaptionLanguage::Russian
                                 : CaptionLanguage::English;
  showOptionSwitches(pendingOptions_);
}

void TForm1::OptionsSaveClick() {
  // A value the game cannot take is said so, with its field and what it takes, and nothing is
  // kept: the panel stays open to mend it.
  const auto refuse = [&](Component label, const std::string& text) {
    const std::string field = inChosenLanguage(layoutOf(label).caption);
    host_.messageBox(field + ": " + inChosenLanguage(text), field);
  };
  GameOptions chosen = pendingOptions_;
  const auto sensitivity = parseMouseSensitivity(view_.caption(Component::SensitivityEdit));
  if (!sensitivity) return refuse(Component::SensitivityLabel, sensitivityRangeText());
  chosen.mouseSensitivity = *sensitivity;
  const auto volume = parseVolumePercent(view_.caption(Component::VolumeEdit));
  if (!volume) return refuse(Component::VolumeLabel, volumeRangeText());
  chosen.volumePercent = *volume;
  // An empty size is the whole screen.
  const std::string window = view_.caption(Component::WindowEdit);
  if (window.find_first_not_of(' ') == std::string::npos) {
    chosen.window.reset();
  } else {
    chosen.window = parseWindowSize(window);
    if (!chosen.window) return refuse(Component::WindowLabel, windowRangeText());
  }
  // The keys' refusal names the key it is about.
  const ParsedKeyBindings keys = parseKeyBindings(view_.caption(Component::KeysEdit));
  if (!keys.bindings) {
    host_.messageBox(inChosenLanguage(keys.refusal), inChosenLanguage("клавиши"));
    return;
  }
  chosen.keys = *keys.bindings;
  options_ = chosen;
  applyOptions(false);
  if (optionsStore_) optionsStore_->save(options_);
  view_.setVisible(Component::OptionsPanel, false);
}

void TForm1::OptionsCancelClick() {
  pendingOptions_ = options_;
  view_.setVisible(Component::OptionsPanel, false);
}

}  // namespace kestrane
