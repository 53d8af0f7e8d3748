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
#include <cstdio>
#include <functional>

#include "app/form.h"
#include "app/platform/jpeg_picture.h"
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

constexpr int kFrameClockMs = 30;
constexpr int kVolleyClockMs = 5000;
constexpr int kFormFontPx = 11;
constexpr int kHudFontPx = 19;
constexpr int kMemoMarginPx = 1;
// How long start-up waits for the window system to show the window before going on.
constexpr int kExposeWaitMs = 500;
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

void setTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  widget->setPalette(palette);
}

const char* const kHelpLines[] = {
    "A W S D",
    "space - прыжок",
    "ctrl - векторы",
    "shift+q (e) - кувырки",
    "z - присесть",
    "lm- левый вектор",
    "lr-правый вектор",
    "бить с размаху мышью",
    "или точно попасть c lm или lr",
};

}  // namespace

PanelWidget::PanelWidget(QWidget* parent, QColor color, bool bevel)
    : QWidget(parent), color_(color), bevel_(bevel) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PanelWidget::setCaption(const QString& text) {
  // The health counters are written every tick: repaint only when the text changes.
  if (text == caption_) return;
  caption_ = text;
  update();
}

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
  if (picture_.isNull()) return;
  QSize size = picture_.size();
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

void MainWindow::build(const std::string& titleFile) {
  setWindowTitle("Kestrane v1.0 (prototype)");
  setGeometry(255, 134, 719, 548);
  setFont(formFont());
  setAutoFillBackground(true);
  {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kButtonFace);
    setPalette(palette);
  }
  components_[Component::Form1] = this;

  auto put = [this](Component c, QWidget* widget, QRect place) {
    widget->setGeometry(place);
    components_[c] = widget;
    return widget;
  };

  // The arena: the OpenGL surface fills it; the HUD panels sit on it as native windows of their
  // own, since plain widgets cannot be drawn over a native GL window.
  auto* panel1 = new PanelWidget(this, kButtonFace, false);
  put(Component::Panel1, panel1, {8, 16, 689, 481});
  panel1->setCursor(Qt::CrossCursor);
  panel1->installEventFilter(this);
  glWindow_ = new GlWindow();
  glWindow_->setCursor(Qt::CrossCursor);
  glWindow_->installEventFilter(this);
  glContainer_ = QWidget::createWindowContainer(glWindow_, panel1);
  glContainer_->setGeometry(panel1->rect());

  auto hudPanel = [&](Component c, QRect place, const char* caption, QColor color, QColor textColor,
                      const QFont& font) {
    auto* panel = new PanelWidget(panel1, color, true);
    panel->setAttribute(Qt::WA_NativeWindow);
    panel->setFont(font);
    setTextColor(panel, textColor);
    panel->setCaption(QString::fromUtf8(caption));
    put(c, panel, place);
  };
  QFont nameFont = formFont(kHudFontPx);
  nameFont.setBold(true);
  hudPanel(Component::edit1, {56, 0, 49, 25}, "100", kBlack, kMaroon, healthFont());
  hudPanel(Component::edit2, {544, 0, 49, 25}, "100", kBlack, kMaroon, healthFont());
  hudPanel(Component::label1, {0, 0, 57, 25}, "YSEL", kMaroon, kBlack, nameFont);
  hudPanel(Component::label2, {592, 0, 89, 25}, "BRASK", kMaroon, kBlack, nameFont);

  auto* panel2 = new PanelWidget(this, kButtonFace, true);
  put(Component::Panel2, panel2, {8, 448, 689, 33});
  panel2->hide();

  // The menu, a native window above the arena.
  auto* panel3 = new PanelWidget(this, kBlack, true);
  panel3->setAttribute(Qt::WA_NativeWindow);
  put(Component::Panel3, panel3, {88, 24, 585, 417});
  auto* image1 = new PictureBox(panel3);
  put(Component::Image1, image1, {1, 1, 583, 415});
  image1->setPicture(readJpegFile(titleFile));
  if (image1->picture().isNull())
    std::fprintf(stderr, "kestrane: cannot read the title picture %s\n", titleFile.c_str());

  auto button = [&](Component c, QWidget* parent, QRect place, const char* caption,
                    void (TForm1::*handler)()) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    put(c, b, place);
    if (handler) {
      connect(b, &QPushButton::clicked, this, [this, handler] {
        if (form_) std::invoke(handler, *form_);
      });
    }
  };
  button(Component::Button1, panel3, {72, 8, 75, 25}, "1 на 1", &TForm1::Button1Click);
  button(Component::Button2, panel3, {72, 40, 75, 25}, "против ILVI", &TForm1::Button2Click);
  button(Component::Button3, panel3, {72, 72, 75, 25}, "мясо", &TForm1::Button3Click);
  button(Component::Button5, panel3, {72, 304, 75, 25}, "управление", &TForm1::Button5Click);
  button(Component::Button4, panel3, {72, 336, 75, 25}, "выход", &TForm1::Button4Click);

  auto* panel4 = new PanelWidget(panel3, kBlack, true);
  put(Component::Panel4, panel4, {216, 8, 361, 145});
  auto* memo = new QPlainTextEdit(panel4);
  put(Component::Memo1, memo, {8, 8, 177, 129});
  QStringList lines;
  for (const char* line : kHelpLines) lines << QString::fromUtf8(line);
  memo->setPlainText(lines.join('\n'));
  memo->setReadOnly(true);
  // A plain box as the form draws it: no scroll bars, a narrow margin, so all nine lines show.
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->document()->setDocumentMargin(kMemoMarginPx);
  button(Component::Button6, panel4, {288, 112, 65, 25}, "понятно", &TForm1::Button6Click);

  auto* panel5 = new PanelWidget(panel3, kBlack, true);
  put(Component::Panel5, panel5, {216, 264, 361, 145});
  auto label = [&](Component c, QRect place, const char* caption) {
    auto* l = new QLabel(QString::fromUtf8(caption), panel5);
    setTextColor(l, kRed);
    put(c, l, place);
  };
  label(Component::Label3, {8, 16, 75, 13}, "адрес сервера");
  label(Component::Label4, {8, 48, 53, 13}, "ваш адрес");
  // What the connection is doing: written by the sockets, empty until a network button is used.
  label(Component::NetStatus, {8, 84, 345, 16}, "");
  auto edit = [&](Component c, QRect place) { put(c, new QLineEdit("127.0.0.1", panel5), place); };
  edit(Component::Edit3, {88, 8, 121, 21});
  edit(Component::Edit4, {88, 40, 121, 21});
  button(Component::Button8, panel5, {216, 8, 75, 25}, "коннект", &TForm1::Button8Click);
  button(Component::Button9, panel5, {216, 40, 75, 25}, "создать", &TForm1::Button9Click);
  button(Component::Button7, panel5, {296, 8, 57, 25}, "пингануть", &TForm1::Button7Click);
  button(Component::Button10, panel5, {280, 112, 75, 25}, "отмена", nullptr);

  timer1_ = new QTimer(this);
  timer1_->setTimerType(Qt::PreciseTimer);
  timer1_->setInterval(kFrameClockMs);
  connect(timer1_, &QTimer::timeout, this, &MainWindow::frameTick);
  timer2_ = new QTimer(this);
  timer2_->setTimerType(Qt::PreciseTimer);
  timer2_->setInterval(kVolleyClockMs);
  connect(timer2_, &QTimer::timeout, this, [this] {
    if (form_) form_->Timer2Timer();
  });
  timer2_->start();
}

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
  for (Component c : {Component::edit1, Component::edit2, Component::label1, Component::label2,
                      Component::Panel3})
    components_.at(c)->raise();
  // Draw the menu now, not after the rest of start-up has loaded every model. Clicks wait in
  // the queue until the form is ready for them.
  QElapsedTimer waited;
  waited.start();
  while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < kExposeWaitMs)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, kExposeWaitStepMs);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::attach(TForm1* form) {
  form_ = form;
}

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

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  QWidget* panel1 = components_.at(Component::Panel1);
  if (watched == panel1 && event->type() == QEvent::Resize) {
    glContainer_->setGeometry(panel1->rect());
  } else if (watched == glWindow_) {
    // A click on the arena is a left press and release on its surface.
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) arenaPressed_ = true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && arenaPressed_) {
        arenaPressed_ = false;
        const QPoint at = mouse->position().toPoint();
        if (form_ && at.x() >= 0 && at.y() >= 0 && at.x() < glWindow_->width() &&
            at.y() < glWindow_->height())
          form_->Panel1Click();
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kestrane
