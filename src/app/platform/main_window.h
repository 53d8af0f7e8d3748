// The game's window, built from the form's layout table: every component under its designer name,
// the arena's OpenGL surface and the two timers. Its events reach the form once it is attached.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "app/form_view.h"

class QTimer;

namespace kestrane {

class GlWindow;
class TForm1;
struct ComponentLayout;

// A panel as the game's forms draw one: a flat colour, an optional raised one-pixel bevel and a
// caption centred in it.
class PanelWidget : public QWidget {
  Q_OBJECT
 public:
  PanelWidget(QWidget* parent, QColor color, bool bevel);
  QString caption() const { return caption_; }
  void setCaption(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
  bool bevel_;
  QString caption_;
};

// The menu's picture: centred, and scaled down proportionally when it does not fit.
class PictureBox : public QWidget {
  Q_OBJECT
 public:
  explicit PictureBox(QWidget* parent);
  void setPicture(const QImage& picture);
  const QImage& picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  // Builds the form at its design-time place; the title picture is read from `titleFile`.
  explicit MainWindow(const std::string& titleFile = "title.jpg");
  ~MainWindow() override;

  // The component of that designer name (the form itself for Form1).
  QWidget* component(Component c) const;
  QTimer* timer(TimerId t) const;
  GlWindow& glWindow() const { return *glWindow_; }

  // Shows the window where the form has placed it, with the HUD and the menu above the arena.
  void showForGame();
  // From now on clicks and timers reach the form's handlers.
  void attach(TForm1* form);

  // Called around every frame tick; the frame-clock benchmark measures through these.
  std::function<void()> beforeTick;
  std::function<void()> afterTick;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void build(const std::string& titleFile);
  // The widget of one row of the layout, with its caption and look, not yet placed.
  QWidget* makeComponent(const ComponentLayout& row, const std::string& titleFile);
  // The OpenGL surface on the arena panel, and the arena's clicks.
  void attachArena(QWidget* panel1);
  void frameTick();

  std::map<Component, QWidget*> components_;
  QTimer* timer1_ = nullptr;
  QTimer* timer2_ = nullptr;
  GlWindow* glWindow_ = nullptr;
  QWidget* glContainer_ = nullptr;
  TForm1* form_ = nullptr;
  bool arenaPressed_ = false;
};

}  // namespace kestrane
