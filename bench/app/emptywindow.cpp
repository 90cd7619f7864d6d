// The toolkit's floor for bench/footprint: a Qt Widgets program that shows only
// an empty 610 x 370 window (the panel's size) and idles in its event loop.
// Prints "shown" once the window has been laid out and exposed, so that the
// driver can time the start; --hidden makes the window but never shows it.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  const bool hidden = argc > 1 && std::strcmp(argv[1], "--hidden") == 0;
  QWidget window;
  window.setFixedSize(610, 370);
  if (!hidden) window.show();
  // Runs after the events of the show (layout, expose, first paint).
  QTimer::singleShot(0, [] {
    std::puts("shown");
    std::fflush(stdout);
  });
  return app.exec();
}
