// The form's one layout table: complete, consistent, and what the scripted host starts from.
#include <gtest/gtest.h>

#include <set>

#include "app/form_layout.h"
#include "support/scripted_host.h"

namespace kestrane {
namespace {

// A child's left and top count from its parent's corner, so only the parent's width and height
// matter here, not its own left and top. Touching the far edge is allowed: a child at left 10 with
// width 90 still fits a parent 100 wide.
bool inside(const Bounds& child, const Bounds& parent) {
  return child.left >= 0 && child.top >= 0 && child.left + child.width <= parent.width &&
         child.top + child.height <= parent.height;
}

TEST(FormLayout, EveryComponentHasOneRowAfterItsParentAndInsideIt) {
  std::set<Component> seen;
  // Walks the table in order and collects what has been passed, so one pass catches both a
  // duplicate row and a parent listed too late.
  for (const ComponentLayout& row : formLayout()) {
    EXPECT_TRUE(seen.insert(row.component).second) << row.caption;
    // The form is the root: it has no parent to be looked up or to lie inside, so its row ends
    // here.
    if (row.component == Component::Form1) {
      EXPECT_EQ(row.kind, ComponentKind::Form);
      continue;
    }
    EXPECT_TRUE(seen.count(row.parent)) << row.caption << ": parent after the child";
    EXPECT_TRUE(inside(row.place, layoutOf(row.parent).place)) << row.caption;
    // Compares addresses, not contents: the lookup must hand back this very row of the table, so a
    // copy or a second row for the same component would fail.
    EXPECT_EQ(&layoutOf(row.component), &row);
  }
  // Together with the duplicate check above, the count shows that no component lacks a row. It
  // counts on ReplayLine being the last enumerator and on the values running up from 0 without
  // gaps, so a component added after ReplayLine must take its place here.
  EXPECT_EQ(seen.size(), static_cast<size_t>(Component::ReplayLine) + 1);
  // The network status line is part of the network panel.
  EXPECT_EQ(layoutOf(Component::NetStatus).parent, Component::Panel5);
  EXPECT_EQ(layoutOf(Component::NetStatus).kind, ComponentKind::Label);
  EXPECT_STREQ(layoutOf(Component::NetStatus).caption, "");
}

TEST(FormLayout, TheLanGameButtonsShareNoSpotOnTheNetworkPanel) {
  // Strict comparisons, so rectangles that only share an edge do not overlap: one spanning 0 to 10
  // and another starting at 10 pass.
  auto overlap = [](const Bounds& a, const Bounds& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
  };
  for (const Component game : {Component::LanGame1, Component::LanGame2, Component::LanGame3}) {
    EXPECT_EQ(layoutOf(game).parent, Component::Panel5);
    EXPECT_FALSE(layoutOf(game).visible);  // shown once a game is heard
    // The other two game buttons are children of Panel5 as well, so the three are also compared
    // with one another.
    for (const ComponentLayout& row : formLayout())
      if (row.parent == Component::Panel5 && row.component != game) {
        EXPECT_FALSE(overlap(layoutOf(game).place, row.place)) << row.caption;
      }
  }
}

TEST(FormLayout, TheFrameClockStartsStoppedAndTheVolleyClockRunning) {
  ASSERT_EQ(timerLayout().size(), 2u);
  EXPECT_FALSE(layoutOf(TimerId::Timer1).enabled);
  EXPECT_TRUE(layoutOf(TimerId::Timer2).enabled);
  EXPECT_GT(layoutOf(TimerId::Timer1).intervalMs, 0);
  // Only the order of the two periods is fixed here, not their values, so either clock can be
  // retuned as long as Timer2 stays the slower one.
  EXPECT_GT(layoutOf(TimerId::Timer2).intervalMs, layoutOf(TimerId::Timer1).intervalMs);
}

TEST(FormLayout, FittedToAnyScreenEveryComponentStaysInsideItsParent) {
  // A 4:3 screen, a 16:9 one, and an odd size whose sides do not divide evenly, where rounding
  // could push a child a pixel past its parent.
  for (const auto& [width, height] : {std::pair{1024, 768}, {1920, 1080}, {1001, 701}}) {
    for (const ComponentLayout& row : formLayout()) {
      if (row.component == Component::Form1) continue;
      EXPECT_TRUE(
          inside(fittedPlace(row.component, width, height), fittedPlace(row.parent, width, height)))
          << row.caption << " on " << width << " x " << height;
      // On the screen: the parent's place plus its own.
      const Bounds parent = fittedScreenPlace(row.parent, width, height);
      // Each row is checked against its parent alone. As the parent has its own turn in the loop,
      // the sums hold down the whole chain from the form.
      const Bounds own = fittedPlace(row.component, width, height);
      const Bounds onScreen = fittedScreenPlace(row.component, width, height);
      EXPECT_EQ(onScreen.left, parent.left + own.left) << row.caption;
      EXPECT_EQ(onScreen.top, parent.top + own.top) << row.caption;
    }
    const Bounds form = fittedScreenPlace(Component::Form1, width, height);
    EXPECT_EQ(form.width, width);
    EXPECT_EQ(form.height, height);
  }
}

TEST(FormLayout, TheCountersAreTheTwoHealthPanels) {
  EXPECT_EQ(counterComponent(Counter::Player), Component::edit1);
  EXPECT_EQ(counterComponent(Counter::Opponent), Component::edit2);
}

TEST(FormLayout, TheScriptedHostStartsFromTheTable) {
  ScriptedHost host;
  // A host nobody has touched yet must answer with the table's own values; tests that read a
  // panel's starting state lean on this.
  for (const ComponentLayout& row : formLayout()) {
    const Bounds b = host.bounds(row.component);
    EXPECT_EQ(b.left, row.place.left) << row.caption;
    EXPECT_EQ(b.top, row.place.top) << row.caption;
    EXPECT_EQ(b.width, row.place.width) << row.caption;
    EXPECT_EQ(b.height, row.place.height) << row.caption;
    EXPECT_EQ(host.caption(row.component), row.caption);
    EXPECT_EQ(host.visible(row.component), row.visible) << row.caption;
  }
  for (const TimerLayout& row : timerLayout()) {
    EXPECT_EQ(host.timerEnabled(row.timer), row.enabled);
    EXPECT_EQ(host.timerInterval(row.timer), row.intervalMs);
  }
}

TEST(FormLayout, TheOptionsCoverNoneOfTheMenusOwnComponents) {
  auto overlap = [](const Bounds& a, const Bounds& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
  };
  // Both must be children of Panel3, because places are only comparable when they count from the
  // same parent's corner.
  for (const Component added : {Component::OptionsButton, Component::OptionsPanel}) {
    ASSERT_EQ(layoutOf(added).parent, Component::Panel3);
    for (const ComponentLayout& row : formLayout()) {
      // The title picture lies under the whole menu.
      if (row.parent != Component::Panel3 || row.component == added ||
          row.component == Component::Image1 || row.component == Component::OptionsButton ||
          row.component == Component::OptionsPanel)
        continue;
      EXPECT_FALSE(overlap(layoutOf(added).place, row.place)) << row.caption;
    }
  }
  EXPECT_FALSE(layoutOf(Component::OptionsPanel).visible);
}

}  // namespace
}  // namespace kestrane
