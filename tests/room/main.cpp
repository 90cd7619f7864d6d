// Test entry of the room session tests: the session and the link need a Qt
// application object, and no more than the core one: the engine runs without
// any widget.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
