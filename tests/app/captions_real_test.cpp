// Every caption of the form fits its component in both languages: the width of its text in the
// component's own font, measured against the room the component's look leaves for it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/form.h"
#include "app/form_layout.h"
#include "app/platform/main_window.h"
#include "app/platform/qt_host.h"
#include "app/texts.h"

namespace kestrane {
namespace {

// Creates the process's one QApplication on the first call and returns early after that, since Qt
// allows only one and each language case calls this. `argc` and `argv` are static because
// QApplication keeps referring to them for as long as it lives, which here is until the process
// ends.
void needQt() {
  static int argc = 1;
  static char name[] = "captions_real_test";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return;
  // Must come before the application object is built, because Qt reads it while starting up. The
  // final 1 overwrites a value inherited from the environment.
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  new QApplication(argc, argv);
}

// What does not fit, one line per caption, empty when all do.
std::string uncut(QWidget* widget, const QString& text) {
  const QFontMetrics metrics(widget->font());
  // horizontalAdvance measures a single run of text, so each line is measured by itself. An empty
  // caption still gives one empty line, which is 0 px wide and one line high.
  QStringList lines = text.split('\n');
  // The whole widget is the room unless a branch below narrows it. Buttons and labels narrow only
  // the width, while a memo narrows the height too.
  int room = widget->width();
  int roomHeight = widget->height();
  if (auto* button = qobject_cast<QPushButton*>(widget)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // The style decides how much of a button its frame and padding take. It works from the
    // option's rectangle and state, so initFrom has to run first.
    room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    room = label->contentsRect().width() - 2 * label->margin();
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
    // The document keeps its margin on both opposite sides, hence twice: a margin of 4 takes 8 px
    // from the width and 8 px from the height.
    const int margin = static_cast<int>(2 * memo->document()->documentMargin());
    room = memo->viewport()->width() - margin;
    roomHeight = memo->viewport()->height() - margin;
  }
  std::string cut;
  for (const QString& line : lines) {
    const int width = metrics.horizontalAdvance(line);
    if (width > room)
      cut +=
          QString("\"%1\" is %2 px wide in %3 px\n").arg(line).arg(width).arg(room).toStdString();
  }
  // Counts only the caption's own line breaks. A line that would have to wrap has already been
  // reported above as too wide.
  const int height = static_cast<int>(lines.size()) * metrics.lineSpacing();
  if (height > roomHeight)
    cut += QString("%1 lines are %2 px high in %3 px\n")
               .arg(lines.size())
               .arg(height)
               .arg(roomHeight)
               .toStdString();
  return cut;
}

struct LanguageCase {
  const char* name;
  CaptionLanguage language;
};

class Captions : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(Captions, EveryCaptionFitsItsComponent) {
  needQt();
  MainWindow window(std::string(KESTRANE_DATA_DIR) + "/title.jpg");
  QtHost host(window);
  World world;
  TForm1 form(world, host, host, nullptr);
  GameOptions options;
  options.language = GetParam().language;
  form.useOptions(options);
  window.show();
  // Lets Qt deliver the events that showing the window queued, so that the sizes measured below
  // are settled ones.
  QCoreApplication::processEvents();

  // Each component with every caption it can show: the layout's, in the chosen language, and
  // the ones the form writes later.
  std::vector<std::pair<Component, std::string>> shown;
  for (const ComponentLayout& row : formLayout()) {
    if (row.kind == ComponentKind::Edit || row.kind == ComponentKind::Picture) continue;
    shown.emplace_back(row.component, host.caption(row.component));
  }
  for (const char* name : {"ILVI", "Player"}) shown.emplace_back(Component::label2, name);
  form.OptionsButtonClick();
  // The check of Label4 at the end expects the parameter's language, so the language button must
  // be clicked an even number of times.
  for (int flip = 0; flip < 2; ++flip) {
    form.InvertButtonClick();
    shown.emplace_back(Component::InvertButton, host.caption(Component::InvertButton));
    form.LanguageButtonClick();
    shown.emplace_back(Component::LanguageButton, host.caption(Component::LanguageButton));
  }
  for (int step = 0; step < 4; ++step) {
    form.RenderScaleButtonClick();
    shown.emplace_back(Component::RenderScaleButton, host.caption(Component::RenderScaleButton));
  }
  for (int step = 0; step < 4; ++step) {
    form.FramePaceButtonClick();
    shown.emplace_back(Component::FramePaceButton, host.caption(Component::FramePaceButton));
  }
  shown.emplace_back(Component::VolumeEdit, "100");
  // The longest status lines, with the longest dotted address.
  for (const char* status :
       {"255.255.255.255: соединение отклонено", "соединение с 255.255.255.255 потеряно",
        "игрок 255.255.255.255 отклонён: идёт бой с 255.255.255.254"}) {
    // The caption is read back from the host so that the text measured is what the form made of
    // the status, not the literal passed in.
    form.showNetworkStatus(status);
    for (const Component c : {Component::NetStatus, Component::HudNetStatus})
      shown.emplace_back(c, host.caption(c));
  }

  // Measuring waits until here, when later clicks have replaced many of the captions. That is why
  // `uncut` is given the stored text and not left to read the widget's own.
  for (const auto& [component, caption] : shown) {
    EXPECT_EQ(uncut(window.component(component), QString::fromStdString(caption)), "")
        << "component " << static_cast<int>(component);
  }
  // The captions were put into the chosen language (one to show it).
  EXPECT_EQ(host.caption(Component::Label4), inLanguage("ваш адрес", GetParam().language));
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, Captions,
                         ::testing::Values(LanguageCase{"Russian", CaptionLanguage::Russian},
                                           LanguageCase{"English", CaptionLanguage::English}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrane
