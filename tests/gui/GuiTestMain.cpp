// Runs GoogleTest inside a QApplication on whatever platform QT_QPA_PLATFORM names.
#include <gtest/gtest.h>

#include <QApplication>

#include "gui/GuiSupport.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef TAONS_SCALE_FACTOR
  qputenv("QT_SCALE_FACTOR", TAONS_SCALE_FACTOR);  // a high-density screen
#endif
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  UnexpectedModalGuard guard;
  return RUN_ALL_TESTS();
}
