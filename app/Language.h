// The program's language: the desktop's (LANGUAGE, LC_ALL, LC_MESSAGES, LANG,
// as QLocale::system() reads them), English for any language the program does
// not ship.
#pragma once

#include <QLocale>
#include <QStringList>

// Installs the program's translations and Qt's own (standard buttons, the
// command line's help) for ALocale on the running application object, in
// place of those installed before. Numbers follow ALocale from then on
// (QLocale's default). Returns whether the program has a translation for it;
// without one it speaks English.
bool InstallTranslations(const QLocale &ALocale = QLocale::system());

// The languages the program ships, besides English ("de", "fr", "it").
QStringList ShippedLanguages();
