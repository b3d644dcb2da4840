// The GUI test fixture's own guards: an unexpected box fails the test at once instead of hanging.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>

#include "gui/GuiSupport.h"

TEST(UnexpectedModalGuard, FailsTheTestWithTheBoxTextAndClosesIt) {
  EXPECT_NONFATAL_FAILURE(QMessageBox::critical(nullptr, "Error", "File not found"),
                          "unexpected modal window \"Error\" (QMessageBox): File not found");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(UnexpectedModalGuard, LeavesExpectedBoxesToTheWatcher) {
  ModalWatcher boxes;
  QMessageBox::information(nullptr, "Information", "expected");
  EXPECT_EQ(boxes.texts(), QStringList{"expected"});
}

TEST(WaitFor, ReturnsOnceTheConditionHoldsOrTheTimeIsUp) {
  bool done = false;
  QMetaObject::invokeMethod(
      qApp, [&] { done = true; }, Qt::QueuedConnection);
  EXPECT_TRUE(WaitFor([&] { return done; }));
  EXPECT_FALSE(WaitFor([] { return false; }, 50));
}

// A menu opened from the keyboard and closed with Escape gives the focus back to the field it
// was opened from; the platform's late activation of the closed menu must not take it.
TEST(WaitForPopup, AMenuClosedWithEscapeGivesTheFocusBack) {
  QMainWindow window;
  QMenu* menu = window.menuBar()->addMenu("File");
  menu->addAction("New");
  auto* field = new QLineEdit(&window);
  window.setCentralWidget(field);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  field->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(WaitFor([field] { return QApplication::focusWidget() == field; }));

  window.menuBar()->setActiveAction(menu->menuAction());
  ASSERT_EQ(WaitForPopup(), menu);
  QTest::keyClick(menu, Qt::Key_Escape);
  Settle();
  // Escape leaves the bar's keyboard mode on; a second one ends it.
  ASSERT_EQ(QApplication::focusWidget(), window.menuBar());
  QTest::keyClick(window.menuBar(), Qt::Key_Escape);
  EXPECT_TRUE(WaitFor([field] { return QApplication::focusWidget() == field; }, 1000));
  EXPECT_EQ(QApplication::activeWindow(), &window);
  EXPECT_EQ(WaitForPopup(50), nullptr);
}
