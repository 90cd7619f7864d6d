// duradez-art OUTPUT-FOLDER [--sheet FILE] [--mock FILE]
//
// Draws every picture listed in resources/PanelResources.h and writes it as
// OUTPUT-FOLDER/<resource path>, e.g. OUTPUT-FOLDER/panel/LIGHT.png. With
// --sheet and --mock it also writes a contact sheet of all pictures and a rough
// panel composed from them, for judging the artwork by eye.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

#include "resources/PanelResources.h"
#include "tools/art/ArtStyle.h"
#include "tools/art/ButtonArt.h"
#include "tools/art/IconArt.h"
#include "tools/art/PanelArt.h"
#include "tools/art/Preview.h"

namespace {

QImage Draw(const TArtwork &art) {
  switch (art.Kind) {
    case akIcon: return DrawIcon(art.Width);
    case akButtonLook:
    case akButtonMask: return DrawButtonArt(art.Name, art.Width, art.Height);
    default: return DrawPanelArt(art.Name);
  }
}

// Draws one picture at a scale and writes it to its resource path under folder.
bool Write(const TArtwork &art, int scale, const QString &folder) {
  const QString name = QString::fromUtf8(art.Name.data(), qsizetype(art.Name.size()));
  const std::string path = scale == 1 ? std::string(art.Path) : DoubleSizeArtPath(art.Path);
  const QString file = folder + '/' + QString::fromStdString(path.substr(2));
  SetArtScale(scale);
  const QImage image = Draw(art);
  SetArtScale(1);
  if (image.isNull() || image.size() != QSize(art.Width, art.Height) * scale) {
    std::fprintf(stderr, "duradez-art: no %d x %d drawing for %s at %dx\n", art.Width, art.Height, qPrintable(name),
                 scale);
    return false;
  }
  if (!QDir().mkpath(QFileInfo(file).path()) || !image.save(file, "PNG")) {
    std::fprintf(stderr, "duradez-art: cannot write %s\n", qPrintable(file));
    return false;
  }
  return true;
}

bool WriteAll(const QString &folder) {
  bool ok = true;
  for (const TArtwork &art : kArtwork) {
    ok = Write(art, 1, folder) && ok;
    if (HasDoubleSizeArt(art)) ok = Write(art, 2, folder) && ok;
  }
  return ok;
}

bool Save(const QImage &image, const QString &file) {
  if (image.save(file, "PNG")) return true;
  std::fprintf(stderr, "duradez-art: cannot write %s\n", qPrintable(file));
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  // Drawing needs no screen; run headless unless told otherwise.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.isEmpty() || args.first().startsWith("--") || args.size() % 2 == 0) {
    std::fprintf(stderr, "usage: duradez-art OUTPUT-FOLDER [--sheet FILE] [--mock FILE]\n");
    return 2;
  }
  const QString folder = args.first();
  bool ok = WriteAll(folder);
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--sheet")
      ok = Save(ContactSheet(folder), args[i + 1]) && ok;
    else if (args[i] == "--mock")
      ok = Save(PanelMock(folder), args[i + 1]) && ok;
    else {
      std::fprintf(stderr, "duradez-art: unknown option %s\n", qPrintable(args[i]));
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
