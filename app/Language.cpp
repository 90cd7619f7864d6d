#include "app/Language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace {

// The translations are compiled into the program (app/CMakeLists.txt).
const QString kTranslations = QStringLiteral(":/i18n");

struct TInstalled {
  std::unique_ptr<QTranslator> Program, Qt;
};

TInstalled &Installed() {
  static TInstalled installed;
  return installed;
}

}  // namespace

bool InstallTranslations(const QLocale &ALocale) {
  // A resource of a static library is registered by the program that links it.
  Q_INIT_RESOURCE(duradez_language_translations);
  TInstalled &installed = Installed();
  for (auto *old : {&installed.Program, &installed.Qt})
    if (*old) {
      QCoreApplication::removeTranslator(old->get());
      old->reset();
    }
  // Readings, setpoint and timers are written the person's way (21,5 in German);
  // what is stored or sent is formatted in the C locale, whatever this says.
  QLocale::setDefault(ALocale);

  // An English desktop needs neither: English is the programs' own language and
  // Qt's. QTranslator::load walks the locale's UI languages (LANGUAGE first) and
  // takes the first one shipped.
  auto program = std::make_unique<QTranslator>();
  const bool translated = program->load(ALocale, QStringLiteral("duradez"), QStringLiteral("_"), kTranslations);
  auto qt = std::make_unique<QTranslator>();
  // Qt's own words only in the same language as ours, so that a dialog never mixes two.
  if (translated && qt->load(QLocale(program->language()), QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(qt.get());
    installed.Qt = std::move(qt);
  }
  if (translated) {
    QCoreApplication::installTranslator(program.get());
    installed.Program = std::move(program);
  }
  return translated;
}

QStringList ShippedLanguages() {
  Q_INIT_RESOURCE(duradez_language_translations);
  QStringList languages;
  for (const QString &file : QDir(kTranslations).entryList({QStringLiteral("duradez_*.qm")}, QDir::Files, QDir::Name))
    languages << file.mid(int(qstrlen("duradez_")), file.size() - int(qstrlen("duradez_")) - 3);
  return languages;
}
