// The Qt host and main window in this process: keys as the window system reports them, the
// components by designer name, the timers, a modal box, and the form started on them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <optional>

#include "app/form_layout.h"
#include "app/key_bindings.h"
#include "app/platform/game_shell.h"
#include "app/platform/main_window.h"
#include "app/platform/qt_host.h"

namespace kestrane {
namespace {

void needQt() {
  static int argc = 1;
  static char name[] = "qt_host_real_test";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return;
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  new QApplication(argc, argv);
}

std::string dataFile(const char* name) {
  return std::string(KESTRANE_DATA_DIR) + "/" + name;
}

class QtHostTest : public ::testing::Test {
 protected:
  QtHostTest() : window_((needQt(), dataFile("title.jpg"))), host_(window_) {}

  // A key event as X reports it, delivered to the window as the window system delivers it: to
  // the native window, which hands it on to the widgets.
  void send(QEvent::Type type, int key, quint32 scanCode, quint32 keysym, bool autoRepeat = false,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(type, key, modifiers, scanCode, keysym, 0, QString(), autoRepeat);
    window_.winId();
    QCoreApplication::sendEvent(window_.windowHandle(), &event);
  }

  MainWindow window_;
  QtHost host_;
};

struct KeyCase {
  const char* what;
  int qtKey;
  quint32 scanCode, keysym;
  std::optional<Key> expected;
};

class KeyMapping : public QtHostTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyMapping, PressAndReleaseReachTheKeyTable) {
  const KeyCase c = GetParam();
  const Key all[] = {Key::A, Key::D, Key::E,     Key::Q,        Key::S,
                     Key::W, Key::Z, Key::Space, Key::LeftCtrl, Key::LeftShift};
  send(QEvent::KeyPress, c.qtKey, c.scanCode, c.keysym);
  for (Key k : all) EXPECT_EQ(host_.keyDown(k), c.expected == k) << c.what;
  send(QEvent::KeyRelease, c.qtKey, c.scanCode, c.keysym);
  for (Key k : all) EXPECT_FALSE(host_.keyDown(k)) << c.what;
}

// X keycodes and keysyms of a US keyboard; the Cyrillic letters sit on the same keys.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyMapping,
    ::testing::Values(KeyCase{"W", Qt::Key_W, 25, 'w', Key::W},
                      KeyCase{"A", Qt::Key_A, 38, 'a', Key::A},
                      KeyCase{"Space", Qt::Key_Space, 65, ' ', Key::Space},
                      KeyCase{"Z", Qt::Key_Z, 52, 'z', Key::Z},
                      KeyCase{"left Ctrl", Qt::Key_Control, 37, 0xffe3, Key::LeftCtrl},
                      KeyCase{"right Ctrl", Qt::Key_Control, 105, 0xffe4, std::nullopt},
                      KeyCase{"left Shift", Qt::Key_Shift, 50, 0xffe1, Key::LeftShift},
                      KeyCase{"right Shift", Qt::Key_Shift, 62, 0xffe2, std::nullopt},
                      KeyCase{"Cyrillic TSE on the W key", 0x0426, 25, 0x6c3, Key::W},
                      KeyCase{"Cyrillic EF on the A key", 0x0424, 38, 0x6c6, Key::A},
                      KeyCase{"Cyrillic letter elsewhere", 0x0416, 47, 0x6f6, std::nullopt},
                      KeyCase{"X", Qt::Key_X, 53, 'x', std::nullopt}));

// Ctrl+Q tells whether the left Ctrl key itself is held, whatever it is bound to: with crouch on
// "ctrl" and lean on "q", a crouching lean is the left Ctrl with Q, and a match must keep it.
TEST_F(QtHostTest, CtrlQSaysWhetherTheLeftCtrlKeyIsHeldWhateverItIsBoundTo) {
  std::optional<bool> leftCtrl;
  host_.onQuit = [&](bool left) { leftCtrl = left; };
  for (const char* keys : {"w s a d space z ctrl shift q e", "z s q d space w ctrl shift a e",
                           "w s a d space ctrl x shift q e", "w s a d 0 c v space q e"}) {
    SCOPED_TRACE(keys);
    host_.setKeyBindings(*parseKeyBindings(keys).bindings);
    struct Ctrl {
      quint32 scanCode, keysym;
      bool left;
    };
    for (const Ctrl ctrl : {Ctrl{37, 0xffe3, true}, Ctrl{105, 0xffe4, false}}) {
      leftCtrl.reset();
      send(QEvent::KeyPress, Qt::Key_Control, ctrl.scanCode, ctrl.keysym);
      send(QEvent::KeyPress, Qt::Key_Q, 24, 'q', false, Qt::ControlModifier);
      EXPECT_EQ(leftCtrl, std::optional<bool>(ctrl.left));
      send(QEvent::KeyRelease, Qt::Key_Q, 24, 'q', false, Qt::ControlModifier);
      send(QEvent::KeyRelease, Qt::Key_Control, ctrl.scanCode, ctrl.keysym);
    }
    // Q alone quits nothing; and once the left Ctrl is up, it is not held any more.
    leftCtrl.reset();
    send(QEvent::KeyPress, Qt::Key_Q, 24, 'q');
    send(QEvent::KeyRelease, Qt::Key_Q, 24, 'q');
    EXPECT_FALSE(leftCtrl);
    send(QEvent::KeyPress, Qt::Key_Q, 24, 'q', false, Qt::ControlModifier);
    EXPECT_EQ(leftCtrl, std::optional<bool>(false));
    send(QEvent::KeyRelease, Qt::Key_Q, 24, 'q');
  }
}

// The window hands a key to its focus widget (a menu button the player clicked, say), and that
// to each parent that leaves it: P is still one press, and pauses once.
TEST_F(QtHostTest, AKeyHandedOnToTheWidgetsCountsOnce) {
  int pauses = 0, quits = 0;
  host_.onPause = [&] { ++pauses; };
  host_.onQuit = [&](bool) { ++quits; };
  window_.component(Component::Button1)->setFocusPolicy(Qt::StrongFocus);
  window_.component(Component::Button1)->setFocus();
  send(QEvent::KeyPress, Qt::Key_P, 33, 'p');
  send(QEvent::KeyRelease, Qt::Key_P, 33, 'p');
  EXPECT_EQ(pauses, 1);
  send(QEvent::KeyPress, Qt::Key_Q, 24, 'q', false, Qt::ControlModifier);
  send(QEvent::KeyRelease, Qt::Key_Q, 24, 'q', false, Qt::ControlModifier);
  EXPECT_EQ(quits, 1);
}

TEST_F(QtHostTest, AutoRepeatKeepsAHeldKeyDown) {
  send(QEvent::KeyPress, Qt::Key_W, 25, 'w');
  send(QEvent::KeyRelease, Qt::Key_W, 25, 'w', true);
  send(QEvent::KeyPress, Qt::Key_W, 25, 'w', true);
  EXPECT_TRUE(host_.keyDown(Key::W));
  send(QEvent::KeyRelease, Qt::Key_W, 25, 'w');
  EXPECT_FALSE(host_.keyDown(Key::W));
}

TEST_F(QtHostTest, EveryComponentOfTheLayoutTableIsBuiltAsTheTableSays) {
  for (const ComponentLayout& row : formLayout()) {
    QWidget* widget = window_.component(row.component);
    ASSERT_NE(widget, nullptr) << row.caption;
    const Bounds b = host_.bounds(row.component);
    EXPECT_EQ(b.left, row.place.left) << row.caption;
    EXPECT_EQ(b.top, row.place.top) << row.caption;
    EXPECT_EQ(b.width, row.place.width) << row.caption;
    EXPECT_EQ(b.height, row.place.height) << row.caption;
    EXPECT_EQ(host_.caption(row.component), row.caption);
    EXPECT_EQ(host_.visible(row.component), row.visible) << row.caption;
    if (row.component != Component::Form1) {
      EXPECT_EQ(widget->parentWidget(), window_.component(row.parent)) << row.caption;
    }
  }
  // The help lines as the memo shows them.
  EXPECT_EQ(host_.caption(Component::Memo1),
            "A W S D\nspace - прыжок\nctrl - векторы\nshift+q (e) - кувырки\nz - присесть\n"
            "lm- левый вектор\nlr-правый вектор\nбить с размаху мышью\n"
            "или точно попасть c lm или lr");
}

TEST_F(QtHostTest, ThePointerIsReadAndPutBackInTheArenasOwnPixels) {
  host_.setCursorPos({100, 50});
  const QPoint arena = window_.mapToGlobal(window_.component(Component::Panel1)->pos());
  EXPECT_EQ(QCursor::pos(), arena + QPoint(100, 50));
  EXPECT_EQ(host_.cursorPos().x, 100);
  EXPECT_EQ(host_.cursorPos().y, 50);
}

TEST_F(QtHostTest, TheCountersAreTheTwoHealthPanels) {
  host_.setCounterText(Counter::Player, "42");
  host_.setCounterText(Counter::Opponent, "-3");
  EXPECT_EQ(host_.caption(Component::edit1), "42");
  EXPECT_EQ(host_.caption(Component::edit2), "-3");
}

TEST_F(QtHostTest, CaptionsBoundsAndVisibilityCanBeChanged) {
  host_.setCaption(Component::edit2, "-3");
  host_.setCaption(Component::label2, "ILVI");
  host_.setCaption(Component::NetStatus, "подключено");
  EXPECT_EQ(host_.caption(Component::edit2), "-3");
  EXPECT_EQ(host_.caption(Component::label2), "ILVI");
  EXPECT_EQ(host_.caption(Component::NetStatus), "подключено");
  Bounds moved = layoutOf(Component::Panel3).place;
  moved.left += 132;
  moved.top += 152;
  host_.setBounds(Component::Panel3, moved);
  EXPECT_EQ(host_.bounds(Component::Panel3).left, moved.left);
  EXPECT_EQ(host_.bounds(Component::Panel3).top, moved.top);
  host_.setVisible(Component::Panel4, false);
  EXPECT_FALSE(host_.visible(Component::Panel4));
  host_.setVisible(Component::Panel4, true);
  EXPECT_TRUE(host_.visible(Component::Panel4));
}

TEST_F(QtHostTest, TimersStartAsTheFormHasThem) {
  for (const TimerLayout& row : timerLayout()) {
    EXPECT_EQ(host_.timerEnabled(row.timer), row.enabled);
    EXPECT_EQ(host_.timerInterval(row.timer), row.intervalMs);
  }
  EXPECT_FALSE(host_.timerEnabled(TimerId::Timer1));  // no match before the arena is clicked
  EXPECT_EQ(window_.timer(TimerId::Timer1)->timerType(), Qt::PreciseTimer);
  EXPECT_EQ(window_.timer(TimerId::Timer2)->timerType(), Qt::PreciseTimer);
  host_.setTimerEnabled(TimerId::Timer1, true);
  host_.setTimerInterval(TimerId::Timer2, 15000);
  EXPECT_TRUE(host_.timerEnabled(TimerId::Timer1));
  EXPECT_EQ(host_.timerInterval(TimerId::Timer2), 15000);
  EXPECT_TRUE(host_.timerEnabled(TimerId::Timer2));
  host_.setTimerEnabled(TimerId::Timer1, false);
  EXPECT_FALSE(host_.timerEnabled(TimerId::Timer1));
}

TEST_F(QtHostTest, MessageBoxIsModalKeepsEventsFlowingAndForgetsHeldKeys) {
  send(QEvent::KeyPress, Qt::Key_W, 25, 'w');
  bool eventRan = false;
  QString shownText, shownTitle;
  QTimer::singleShot(0, [&] { eventRan = true; });
  // Close the box from inside its own event loop, once it is up.
  QTimer closer;
  closer.setInterval(10);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shownText = box->text();
      shownTitle = box->windowTitle();
      box->accept();
    }
  });
  closer.start();
  host_.messageBox("Вы победили", ":)");
  closer.stop();
  EXPECT_TRUE(eventRan);
  EXPECT_EQ(shownText, QString::fromUtf8("Вы победили"));
  EXPECT_EQ(shownTitle, QString(":)"));
  // The release of W may have gone to the box: the key is not left stuck down.
  EXPECT_FALSE(host_.keyDown(Key::W));
}

TEST(GameShellTest, StartsTheFormFullScreenAndReleasesItAtTheEnd) {
  needQt();
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(KESTRANE_DATA_DIR), 0);
  {
    GameShell shell;
    ASSERT_TRUE(shell.start());
    QtHost& host = shell.host();
    const Bounds screen = host.screenBounds();
    const Bounds form = host.bounds(Component::Form1);
    EXPECT_EQ(form.left, 0);
    EXPECT_EQ(form.top, 0);
    EXPECT_EQ(form.width, screen.width);
    EXPECT_EQ(form.height, screen.height);
    for (const Component c : fittedComponents()) {
      const Bounds fitted = fittedPlace(c, screen.width, screen.height);
      const Bounds b = host.bounds(c);
      EXPECT_EQ(b.left, fitted.left);
      EXPECT_EQ(b.top, fitted.top);
      EXPECT_EQ(b.width, fitted.width);
      EXPECT_EQ(b.height, fitted.height);
    }
    EXPECT_EQ(host.bounds(Component::Panel1).width, screen.width);
    const Bounds label2 = host.bounds(Component::label2), edit2 = host.bounds(Component::edit2);
    EXPECT_EQ(label2.left + label2.width, screen.width);
    EXPECT_EQ(edit2.left + edit2.width, label2.left);
    const Bounds menu = host.bounds(Component::Panel3);
    EXPECT_EQ(menu.left, screen.width / 2 - menu.width / 2);
    EXPECT_EQ(menu.top, screen.height / 2 - menu.height / 2);
    EXPECT_TRUE(shell.window().windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(shell.window().windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_NE(shell.world().device, nullptr);
    // A quick match: the menu's first button, the arena, a few ticks, then "выход".
    shell.form().Button1Click();
    shell.form().Panel1Click();
    EXPECT_TRUE(host.timerEnabled(TimerId::Timer1));
    EXPECT_FALSE(host.visible(Component::Panel3));
    int ticks = 0;
    shell.window().afterTick = [&] {
      if (++ticks == 5) shell.form().Button4Click();
    };
    EXPECT_EQ(shell.run(), 0);
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(shell.world().device, nullptr);
  }
  ASSERT_EQ(chdir(old), 0);
}

}  // namespace
}  // namespace kestrane
