// The GUI test fixture's own guards: an unexpected box fails the test at once instead of hanging.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>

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
