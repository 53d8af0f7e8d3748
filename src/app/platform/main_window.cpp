/*
 * Builds the game's window from the rows of formLayout() and passes its clicks and timer ticks on
 * to a TForm1. The constructor does the building: each row becomes a widget, is placed and is
 * entered in components_, where later code looks it up. Signals and event filters are connected at
 * once but read form_ when they fire, so nothing reaches the form before attach(). showForGame()
 * shows the window and pumps the event queue until it is exposed or a time limit passes. Closing
 * the window stops both timers.
 */
#include "app/platform/main_window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <span>

#include "app/form.h"
#include "app/form_layout.h"
#include "app/platform/jpeg_picture.h"
#include "base/log.h"
#include "render/platform/gl_window.h"

namespace kestrane {

namespace {

// The form's colours.
const QColor kButtonFace(240, 240, 240);
const QColor kMaroon(128, 0, 0);
const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);
const QColor kBevelLight(255, 255, 255);
const QColor kBevelShadow(160, 160, 160);

// Font sizes are in pixels, not points, so text keeps its proportion to the layout's pixel
// coordinates whatever the screen's DPI.
constexpr int kFormFontPx = 11;
constexpr int kHudFontPx = 19;
constexpr int kHudStatusFontPx = 14;
constexpr int kMemoMarginPx = 1;
// How long start-up waits for the window system to show the window before going on.
constexpr int kExposeWaitMs = 500;
// Upper bound on one round of event processing, so the wait checks the exposed state and its time
// limit again between rounds.
constexpr int kExposeWaitStepMs = 10;

// Faces the form names, each followed by the closest faces a Linux desktop has.
QFont formFont(int pixelSize = kFormFontPx) {
  QFont font;
  font.setFamilies({"MS Sans Serif", "Liberation Sans", "DejaVu Sans"});
  font.setPixelSize(pixelSize);
  return font;
}

QFont healthFont() {
  QFont font;
  font.setFamilies({"Arial Black", "DejaVu Sans", "Liberation Sans"});
  font.setPixelSize(kHudFontPx);
  font.setBold(true);
  font.setItalic(true);
  return font;
}

// Sets both text roles because widgets differ in the one they read: labels and
// PanelWidget::paintEvent use WindowText, while edit-like widgets use Text.
void setTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  widget->setPalette(palette);
}

// How each panel is drawn: its colour, whether it has the raised edge, and whether it is a native
// window (the HUD and the menu must be, to show above the arena's OpenGL surface).
struct PanelLook {
  QColor fill;
  bool bevel;
  bool native;
};

// Panel1 has no bevel because the OpenGL surface covers its whole area. A panel not named here is
// black, bevelled and not native, so a new one that must show above the arena needs its own case.
PanelLook panelLook(Component c) {
  switch (c) {
    case Component::Panel1:
      return {kButtonFace, false, false};
    case Component::Panel2:
      return {kButtonFace, true, false};
    case Component::edit1:
    case Component::edit2:
      return {kBlack, true, true};
    case Component::label1:
    case Component::label2:
      return {kMaroon, true, true};
    case Component::Panel3:
    case Component::HudNetStatus:
    case Component::ReplayLine:
    case Component::PauseLabel:
    case Component::StartHint:
      return {kBlack, true, true};
    default:
      return {kBlack, true, false};
  }
}

// Pairs a button with the form method its click runs. The method is a member pointer, so the
// tables can be constants and the form is supplied at the click.
struct ButtonHandler {
  Component button;
  void (TForm1::*handler)();
};
// makeComponent searches this table and the two below for every button it makes. A button listed
// in none of them is still created, but its clicks do nothing.
constexpr ButtonHandler kButtonHandlers[] = {
    {Component::Button1, &TForm1::Button1Click}, {Component::Button2, &TForm1::Button2Click},
    {Component::Button3, &TForm1::Button3Click}, {Component::Button4, &TForm1::Button4Click},
    {Component::Button5, &TForm1::Button5Click}, {Component::Button6, &TForm1::Button6Click},
    {Component::Button7, &TForm1::Button7Click}, {Component::Button8, &TForm1::Button8Click},
    {Component::Button9, &TForm1::Button9Click},
};
// "отмена" and the games heard on the LAN, on the network panel.
constexpr ButtonHandler kNetworkHandlers[] = {
    {Component::Button10, &TForm1::Button10Click},
    {Component::LanGame1, &TForm1::LanGame1Click},
    {Component::LanGame2, &TForm1::LanGame2Click},
    {Component::LanGame3, &TForm1::LanGame3Click},
};
// The options panel's buttons.
constexpr ButtonHandler kOptionsHandlers[] = {
    {Component::OptionsButton, &TForm1::OptionsButtonClick},
    {Component::InvertButton, &TForm1::InvertButtonClick},
    {Component::RenderScaleButton, &TForm1::RenderScaleButtonClick},
    {Component::FramePaceButton, &TForm1::FramePaceButtonClick},
    {Component::LanguageButton, &TForm1::LanguageButtonClick},
    {Component::OptionsSave, &TForm1::OptionsSaveClick},
    {Component::ReplayButton, &TForm1::ReplayButtonClick},
    {Component::OptionsCancel, &TForm1::OptionsCancelClick},
};

}  // namespace

PanelWidget::PanelWidget(QWidget* parent, QColor color, bool bevel)
    : QWidget(parent), color_(color), bevel_(bevel) {
  // Tells Qt not to erase the background before painting, which avoids flicker. In return
  // paintEvent must cover every pixel, as its opening fillRect does.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PanelWidget::setCaption(const QString& text) {
  // The health counters are written every tick: repaint only when the text changes.
  if (text == caption_) return;
  caption_ = text;
  update();
}

// Paints back to front: fill, bevel, caption. The shadow lines come after the light ones and so
// own the top right and bottom left corners. In a 100 by 20 panel the light runs along y = 0 and x
// = 0, the shadow along y = 19 and x = 99.
void PanelWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width(), h = height();
  painter.fillRect(rect(), color_);
  if (bevel_ && w > 0 && h > 0) {
    painter.setPen(kBevelLight);
    painter.drawLine(0, 0, w - 1, 0);
    painter.drawLine(0, 0, 0, h - 1);
    painter.setPen(kBevelShadow);
    painter.drawLine(0, h - 1, w - 1, h - 1);
    painter.drawLine(w - 1, 0, w - 1, h - 1);
  }
  if (!caption_.isEmpty()) {
    // The font and text colour are those makeComponent gave the widget; a caption too long for the
    // panel is not wrapped or shrunk.
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, caption_);
  }
}

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

void PictureBox::setPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

void PictureBox::paintEvent(QPaintEvent*) {
  // After a failed read the picture is null, and the box stays empty with its parent's background
  // showing.
  if (picture_.isNull()) return;
  QSize size = picture_.size();
  // Shrinks but never enlarges. An 800 by 600 picture in a 400 by 400 box becomes 400 by 300 and
  // is drawn at (0, 50); a 200 by 100 one keeps its size and is drawn at (100, 150).
  if (size.width() > width() || size.height() > height())
    size.scale(this->size(), Qt::KeepAspectRatio);
  const QRect target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                     size.height());
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, picture_);
}

MainWindow::MainWindow(const std::string& titleFile) {
  build(titleFile);
}

MainWindow::~MainWindow() = default;

// Relies on the order of the layout rows: a parent must come before its children, since
// makeComponent looks it up with at(), which throws when it is missing. Form1 therefore comes
// first.
void MainWindow::build(const std::string& titleFile) {
  for (const ComponentLayout& row : formLayout()) {
    QWidget* widget = makeComponent(row, titleFile);
    const Bounds& b = row.place;
    widget->setGeometry(b.left, b.top, b.width, b.height);
    // Entered before attachArena installs its event filters, because eventFilter looks Panel1 up
    // with at() on every event it sees. The geometry is set earlier still, as attachArena sizes
    // the OpenGL container from the panel.
    components_[row.component] = widget;
    if (row.component == Component::Panel1) attachArena(widget);
    // The form itself is shown once start-up has placed it.
    if (!row.visible && row.component != Component::Form1) widget->hide();
  }

  auto makeTimer = [this](TimerId t) {
    auto* timer = new QTimer(this);
    // Qt's default coarse timers may drift by about 5% of the interval; precise ones aim at
    // millisecond accuracy.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(layoutOf(t).intervalMs);
    return timer;
  };
  timer1_ = makeTimer(TimerId::Timer1);
  connect(timer1_, &QTimer::timeout, this, &MainWindow::frameTick);
  timer2_ = makeTimer(TimerId::Timer2);
  connect(timer2_, &QTimer::timeout, this, [this] {
    if (form_) form_->Timer2Timer();
  });
  // Timers enabled in the layout run from here on, but their ticks do nothing until a form is
  // attached.
  for (const TimerLayout& row : timerLayout())
    if (row.enabled) timer(row.timer)->start();
}

// Makes the widget for one row and leaves placing, registering and hiding it to build(). Each new
// widget gets a Qt parent, which deletes it, so components_ holds plain pointers that own nothing.
QWidget* MainWindow::makeComponent(const ComponentLayout& row, const std::string& titleFile) {
  QWidget* parent = row.component == Component::Form1 ? nullptr : components_.at(row.parent);
  const QString caption = QString::fromUtf8(row.caption);
  switch (row.kind) {
    case ComponentKind::Form: {
      setWindowTitle(caption);
      setFont(formFont());
      setAutoFillBackground(true);
      QPalette palette = this->palette();
      palette.setColor(QPalette::Window, kButtonFace);
      setPalette(palette);
      // The form row makes no new widget: this window is the component, and its children find it
      // as their parent under Form1.
      return this;
    }
    case ComponentKind::Panel: {
      const PanelLook look = panelLook(row.component);
      auto* panel = new PanelWidget(parent, look.fill, look.bevel);
      // Gives the panel a window of its own in the window system, which can be stacked above the
      // OpenGL surface; raise() then decides the order.
      if (look.native) panel->setAttribute(Qt::WA_NativeWindow);
      if (row.component == Component::edit1 || row.component == Component::edit2) {
        panel->setFont(healthFont());
        setTextColor(panel, kMaroon);
      } else if (row.component == Component::label1 || row.component == Component::label2) {
        QFont nameFont = formFont(kHudFontPx);
        nameFont.setBold(true);
        panel->setFont(nameFont);
        setTextColor(panel, kBlack);
      } else if (row.component == Component::HudNetStatus ||
                 row.component == Component::ReplayLine || row.component == Component::PauseLabel ||
                 row.component == Component::StartHint) {
        QFont statusFont = formFont(kHudStatusFontPx);
        statusFont.setBold(true);
        panel->setFont(statusFont);
        setTextColor(panel, kRed);
      }
      panel->setCaption(caption);
      // The lines on the arena's middle are part of the arena: a click on them is the arena's.
      if (row.component == Component::PauseLabel || row.component == Component::StartHint) {
        panel->setCursor(Qt::CrossCursor);
        panel->installEventFilter(this);
      }
      return panel;
    }
    case ComponentKind::Picture: {
      auto* picture = new PictureBox(parent);
      std::string why;
      picture->setPicture(readJpegFile(titleFile, why));
      // A missing or damaged title picture is only logged, so the game still starts with an empty
      // box.
      if (picture->picture().isNull())
        logLine("cannot read the title picture \"" + titleFile + "\": " + why);
      return picture;
    }
    case ComponentKind::Button: {
      auto* button = new QPushButton(caption, parent);
      for (const std::span<const ButtonHandler> handlers :
           {std::span<const ButtonHandler>(kButtonHandlers),
            std::span<const ButtonHandler>(kOptionsHandlers),
            std::span<const ButtonHandler>(kNetworkHandlers)}) {
        for (const ButtonHandler& h : handlers) {
          if (h.button != row.component) continue;
          // The handler is copied into the lambda, while form_ is read through this at each click,
          // so a form attached later is still reached.
          connect(button, &QPushButton::clicked, this, [this, handler = h.handler] {
            if (form_) std::invoke(handler, *form_);
          });
        }
      }
      return button;
    }
    case ComponentKind::Label: {
      auto* label = new QLabel(caption, parent);
      setTextColor(label, kRed);
      return label;
    }
    case ComponentKind::Edit:
      return new QLineEdit(caption, parent);
    case ComponentKind::Memo: {
      auto* memo = new QPlainTextEdit(parent);
      memo->setPlainText(caption);
      memo->setReadOnly(true);
      // A plain box as the form draws it: no scroll bars, a narrow margin, so every line shows.
      memo->setLineWrapMode(QPlainTextEdit::NoWrap);
      memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      memo->document()->setDocumentMargin(kMemoMarginPx);
      return memo;
    }
  }
  return nullptr;
}

void MainWindow::attachArena(QWidget* panel1) {
  // The OpenGL surface fills the arena; the HUD panels sit on it as native windows of their own,
  // since plain widgets cannot be drawn over a native GL window.
  panel1->setCursor(Qt::CrossCursor);
  // The filter on the panel follows its resizes; the one on the OpenGL window below sees the
  // mouse, whose events go to that window and not to the panel.
  panel1->installEventFilter(this);
  glWindow_ = new GlWindow();
  glWindow_->setCursor(Qt::CrossCursor);
  glWindow_->installEventFilter(this);
  glWindow_->onExposed = [this] {
    if (form_) form_->redrawArena();
  };
  // The container takes ownership of the OpenGL window, and panel1 owns the container, so neither
  // is deleted by hand.
  glContainer_ = QWidget::createWindowContainer(glWindow_, panel1);
  glContainer_->setGeometry(panel1->rect());
}

// Returns null for a component the layout does not have, unlike the at() lookups elsewhere, which
// throw. Callers must check.
QWidget* MainWindow::component(Component c) const {
  const auto found = components_.find(c);
  return found == components_.end() ? nullptr : found->second;
}

QTimer* MainWindow::timer(TimerId t) const {
  return t == TimerId::Timer1 ? timer1_ : timer2_;
}

void MainWindow::showForGame() {
  show();
  QWidget* panel1 = components_.at(Component::Panel1);
  glContainer_->setGeometry(panel1->rect());
  // Raised after show() so that these native panels end up above the OpenGL container.
  for (Component c : {Component::edit1, Component::edit2, Component::label1, Component::label2,
                      Component::Panel3})
    components_.at(c)->raise();
  // Draw the menu now, not after the rest of start-up has loaded every model. Clicks wait in
  // the queue until the form is ready for them.
  QElapsedTimer waited;
  waited.start();
  // Ends once the window is exposed or 500 ms have passed, so a window system that never reports
  // exposure cannot hang start-up.
  while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < kExposeWaitMs)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, kExposeWaitStepMs);
  // One more round, so that painting queued by the exposure is carried out before returning.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::attach(TForm1* form) {
  // Borrowed, not owned: the form must outlive its attachment. Null is allowed and silences the
  // handlers again.
  form_ = form;
}

// The two hooks enclose the form's tick exactly, and neither runs while no form is attached.
void MainWindow::frameTick() {
  if (!form_) return;
  if (beforeTick) beforeTick();
  form_->Timer1Timer();
  if (afterTick) afterTick();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The program is ending: no tick or volley after the window has gone.
  timer1_->stop();
  timer2_->stop();
  QWidget::closeEvent(event);
}

// Watches the arena panel, its OpenGL window and the two text lines over it. It only observes:
// events go on to their target in every case.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  QWidget* panel1 = components_.at(Component::Panel1);
  if (watched == panel1 && event->type() == QEvent::Resize) {
    // The container is in no Qt layout, so it has to be resized by hand whenever the panel
    // changes.
    glContainer_->setGeometry(panel1->rect());
  } else if (watched == component(Component::PauseLabel) ||
             watched == component(Component::StartHint)) {
    // The press went to the line, so its release comes there too.
    if (event->type() == QEvent::MouseButtonRelease) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      auto* line = static_cast<QWidget*>(watched);
      // A release outside the line cancels the click, as it does with an ordinary button.
      if (form_ && mouse->button() == Qt::LeftButton &&
          line->rect().contains(mouse->position().toPoint()))
        form_->Panel1Click();
    }
  } else if (watched == glWindow_) {
    // A click on the arena is a left press and release on its surface.
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Remembered until the release, so that a release whose press did not arrive here is not
      // taken for a click.
      if (mouse->button() == Qt::LeftButton) arenaPressed_ = true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && arenaPressed_) {
        // Cleared before the position is checked, so a press dragged off the arena is spent and
        // cannot pair with a later release.
        arenaPressed_ = false;
        const QPoint at = mouse->position().toPoint();
        // The release is delivered here even when the pointer has left, with coordinates that may
        // be negative or too large. On a surface 800 wide, x counts from 0 to 799.
        if (form_ && at.x() >= 0 && at.y() >= 0 && at.x() < glWindow_->width() &&
            at.y() < glWindow_->height())
          form_->Panel1Click();
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kestrane
