// The test entry of every test program that needs a Qt application object (the
// link's waits, QProcess, the monitor's reports and every widget run under one).
// Built into each program by add_duradez_test, with its definitions:
//   DURADEZ_TEST_GUI               a QApplication on the offscreen platform
//                                  (unless QT_QPA_PLATFORM names another);
//                                  without it a QCoreApplication
//   DURADEZ_TEST_APPLICATION_NAME  the program's own application name, and the
//                                  application keeps running when its last
//                                  window closes, as the panel does
#ifdef DURADEZ_TEST_GUI
#include <QApplication>
using TTestApplication = QApplication;
#else
#include <QCoreApplication>
using TTestApplication = QCoreApplication;
#endif

#include <gtest/gtest.h>

int main(int argc, char **argv) {
#ifdef DURADEZ_TEST_GUI
  // Test discovery runs the program too, where nobody has set the platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
  TTestApplication app(argc, argv);
#ifdef DURADEZ_TEST_APPLICATION_NAME
  TTestApplication::setApplicationName(DURADEZ_TEST_APPLICATION_NAME);
  TTestApplication::setQuitOnLastWindowClosed(false);
#endif
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
