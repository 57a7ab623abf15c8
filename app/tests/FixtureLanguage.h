#pragma once

// The fixture translation, for tests of texts and of windows that re-read
// their texts on a language change. Built from tests/data/language_fixture.ts
// into the data folder beside the test programs; its code is accepted only
// once the program runs (the start-up check replaces unknown codes), so a
// test switches to it as the preferences dialog does:
//
//   useLanguage(fixtureLanguage);   // then QCoreApplication::processEvents()
//   ... windows show "Haut" for text 230, "Dessus" for 293 ...
//   useLanguage("en_US");           // no file: English again
//
// Translated (context, English, fixture):
//   def  "Top"             "Haut"          (text 230)
//   view "Top"             "Dessus"        (text 293)
//   def  "Cancel"          "Annuler"       (texts 71 and 89)
//   def  "Connection Type" "Type de connexion" (text 142)
//   def  "Error"           "Erreur"        (texts 11 and 116)
//   def  "Position"        "Emplacement"   (text 68)
//   cut  "Position"        "Position de coupe" (text 106)
//   material   "[Custom Material]" "[Résine personnalisée]"
//   resolution "General"           "Général"
// Every other text stays English.

#include "back/ConfigMgr.h"
#include "back/Singleton.h"
#include "back/TextMgr.h"

inline constexpr const char* fixtureLanguage = "fixture";

// Sets the configured language and refills the text table; windows receive
// the toolkit's language-change event from the event loop.
inline void useLanguage(const QString& code)
{
    Singleton<ConfigMgr>::instance()->language = code;
    TextMgr::retranslate();
}
