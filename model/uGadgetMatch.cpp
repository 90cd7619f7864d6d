#include "model/uGadgetMatch.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string_view>

namespace {

// What a word in a variable's name or description stands for.
enum TConcept : int {
  cLight,
  cDimmer,
  cBlind,
  cSetpoint,
  cPosition,
  cOutdoor,
  cIndoor,
  cTemperature,
  cHumidity,
  cRelative,
  cThermostat,
  cOnOff,
  cHvac,
  cHeatCool,
  cIndicator,
  cStatus,
  cLock,
  cAuto,
  cTimer,
  cPresence,
  cPreset,
  cRequest,
  cFan,
  cSpeed,
  cLimit,
  cMax,
  cMin,
  cBoost,
  cDoor,
  cOpen,
  cFeedback,
  cFault,
  cScene,
  cTilt,
  cRemaining,
  cRunning,
  cValve,
  cCount,
  cSensor,
  cConceptCount
};
static_assert(cConceptCount <= 64);
using TConcepts = std::uint64_t;

constexpr TConcepts Of(std::initializer_list<TConcept> List) {
  TConcepts c = 0;
  for (TConcept x : List) c |= TConcepts{1} << x;
  return c;
}
constexpr TConcepts cNothing = 0;  // a known word that means nothing to a role ("value", "Wert")

int CountOf(TConcepts C) { return std::popcount(C); }

// The vocabulary: per meaning and language, the words that say it. Name-only
// words are short forms that mean something only inside a variable name ("sp",
// "in", "t"); in a sentence they are ordinary words or nothing. Words are lower
// case ASCII; descriptions are folded to that (Außen -> aussen, Humidité ->
// humidite) and names are ASCII anyway. A word ending in "s" is also found
// without it (blinds, Anwesenheits-). Adding a language is adding rows.
struct TVocabulary {
  TConcepts Meaning;
  const char *Language;
  bool NameOnly;
  const char *Words;  // separated by spaces
};

const TVocabulary Vocabulary[] = {
    {Of({cLight}), "en", false, "light lamp luminaire lighting"},
    {Of({cLight}), "en", true, "l lt lgt"},
    {Of({cLight}), "de", false, "licht lampe leuchte beleuchtung"},
    {Of({cLight}), "fr", false, "lumiere eclairage luminaire lampe"},
    {Of({cLight}), "fr", true, "lum"},
    {Of({cLight}), "it", false, "luce luci lampada illuminazione"},

    {Of({cDimmer}), "en", false, "dimmer dim dimming brightness level"},
    {Of({cDimmer}), "en", true, "lvl"},
    {Of({cDimmer}), "de", false, "dimmer dimmen dimm dimmung dimmwert helligkeit"},
    {Of({cDimmer}), "fr", false, "variateur gradateur variation luminosite intensite niveau"},
    {Of({cDimmer}), "it", false, "dimmer dimmerazione luminosita intensita livello"},

    {Of({cBlind}), "en", false, "blind shade shutter jalousie curtain louvre louver awning"},
    {Of({cBlind}), "en", true, "bl jal"},
    {Of({cBlind}), "de", false, "jalousie rollladen rolladen rollo raffstore markise behang"},
    {Of({cBlind}), "fr", false, "store volet persienne jalousie rideau"},
    {Of({cBlind}), "it", false, "tapparella tapparelle persiana persiane veneziana tenda tende avvolgibile frangisole"},
    {Of({cBlind}), "it", true, "tapp"},

    {Of({cSetpoint}), "en", false, "setpoint target desired"},
    {Of({cSetpoint}), "en", true, "sp set stp"},
    {Of({cSetpoint}), "de", false, "soll sollwert vorgabe"},
    {Of({cSetpoint}), "fr", false, "consigne"},
    {Of({cSetpoint}), "fr", true, "cons csg"},
    {Of({cSetpoint}), "it", false, "setpoint impostato impostata impostazione"},
    {Of({cSetpoint, cTemperature}), "en", true, "tsp"},

    {Of({cPosition}), "en", false, "position height"},
    {Of({cPosition}), "en", true, "pos"},
    {Of({cPosition}), "de", false, "position stellung hoehe"},
    {Of({cPosition}), "fr", false, "position hauteur"},
    {Of({cPosition}), "it", false, "posizione altezza"},

    {Of({cOutdoor}), "en", false, "outdoor outdoors outside exterior external ambient"},
    {Of({cOutdoor}), "en", true, "out ext oat"},
    {Of({cOutdoor}), "de", false, "aussen draussen"},
    {Of({cOutdoor}), "fr", false, "exterieur exterieure dehors"},
    {Of({cOutdoor}), "it", false, "esterno esterna esterni esterne"},
    {Of({cOutdoor}), "it", true, "est"},

    {Of({cIndoor}), "en", false, "indoor indoors inside room interior internal"},
    {Of({cIndoor}), "en", true, "in int rm"},
    {Of({cIndoor}), "de", false, "innen raum zimmer"},
    {Of({cIndoor, cTemperature}), "de", true, "rt"},
    {Of({cIndoor}), "fr", false, "interieur interieure ambiante ambiance piece salle"},
    {Of({cIndoor}), "it", false, "interno interna ambiente stanza locale"},

    {Of({cTemperature}), "en", false, "temperature temp degree celsius"},
    {Of({cTemperature}), "en", true, "tmp t"},
    {Of({cTemperature}), "de", false, "temperatur grad"},
    {Of({cTemperature}), "fr", false, "temperature degre"},
    {Of({cTemperature}), "it", false, "temperatura gradi grado"},

    {Of({cHumidity}), "en", false, "humidity humid moisture"},
    {Of({cHumidity}), "en", true, "rh hum"},
    {Of({cHumidity}), "de", false, "feuchte feuchtigkeit luftfeuchte luftfeuchtigkeit"},
    {Of({cHumidity}), "de", true, "rf"},
    {Of({cHumidity}), "fr", false, "humidite hygrometrie"},
    {Of({cHumidity}), "fr", true, "hr"},
    {Of({cHumidity}), "it", false, "umidita"},
    {Of({cHumidity}), "it", true, "ur"},

    {Of({cRelative}), "en", false, "relative"},
    {Of({cRelative}), "en", true, "rel"},
    {Of({cRelative}), "de", false, "relativ relative"},
    {Of({cRelative}), "fr", false, "relative relatif"},
    {Of({cRelative}), "it", false, "relativa relativo"},

    {Of({cThermostat}), "en", false, "thermostat thermo tstat"},
    {Of({cThermostat}), "de", false, "thermostat regler raumregler"},
    {Of({cThermostat}), "fr", false, "thermostat regulateur"},
    {Of({cThermostat}), "it", false, "termostato"},

    {Of({cOnOff}), "en", false, "on off onoff switch enable enabled active"},
    {Of({cOnOff}), "en", true, "sw en ena"},
    {Of({cOnOff}), "de", false, "ein aus einaus schalten schalter freigabe aktiv"},
    {Of({cOnOff}), "de", true, "an"},
    {Of({cOnOff}), "fr", false, "marche arret allume allumer eteint eteindre interrupteur actif"},
    {Of({cOnOff}), "it", false, "acceso spento accensione interruttore attivo attiva abilitato abilitazione"},

    {Of({cHvac}), "en", false, "hvac"},
    {Of({cHvac}), "de", false, "klima klimaanlage hlk"},
    {Of({cHvac}), "fr", false, "cvc clim climatisation"},
    {Of({cHvac}), "it", false, "clima climatizzazione"},

    {Of({cHeatCool}), "en", false, "heating heat cooling cool"},
    {Of({cHeatCool}), "de", false, "heizen heizung kuehlen kuehlung heiz kuehl"},
    {Of({cHeatCool}), "fr", false, "chauffage chauffer refroidissement froid chaud"},
    {Of({cHeatCool}), "it", false, "riscaldamento raffreddamento raffrescamento caldo freddo"},

    {Of({cIndicator}), "en", false, "indicator led"},
    {Of({cIndicator}), "en", true, "ind"},
    {Of({cIndicator}), "de", false, "anzeige meldung leuchtmelder"},
    {Of({cIndicator}), "de", true, "anz"},
    {Of({cIndicator}), "fr", false, "indicateur voyant"},
    {Of({cIndicator}), "it", false, "indicatore spia"},

    {Of({cStatus}), "en", false, "status state mode"},
    {Of({cStatus}), "de", false, "zustand modus betriebsart"},
    {Of({cStatus}), "fr", false, "etat statut"},
    {Of({cStatus}), "it", false, "stato modo modalita"},

    {Of({cLock}), "en", false, "lock locked locking"},
    {Of({cLock}), "de", false, "sperre gesperrt verriegelt verriegelung"},
    {Of({cLock}), "fr", false, "verrou verrouillage verrouille"},
    {Of({cLock}), "it", false, "blocco bloccato bloccata serratura"},

    {Of({cAuto}), "en", false, "auto automatic automatically"},
    {Of({cAuto}), "de", false, "automatik automatisch"},
    {Of({cAuto}), "fr", false, "automatique"},
    {Of({cAuto}), "it", false, "automatico automatica"},

    {Of({cTimer}), "en", false, "timer countdown"},
    {Of({cTimer}), "de", false, "zeitschaltuhr"},
    {Of({cTimer}), "fr", false, "minuterie temporisation tempo"},
    {Of({cTimer}), "it", false, "temporizzatore"},

    {Of({cPresence}), "en", false, "presence occupancy occupied"},
    {Of({cPresence}), "en", true, "pres occ"},
    {Of({cPresence}), "de", false, "anwesenheit praesenz belegung belegt"},
    {Of({cPresence}), "de", true, "anw"},
    {Of({cPresence}), "fr", false, "occupation occupe"},
    {Of({cPresence}), "it", false, "presenza occupazione occupato"},

    {Of({cPreset}), "en", false, "preset duration delay"},
    {Of({cPreset}), "de", false, "vorwahl dauer verzoegerung nachlauf"},
    {Of({cPreset}), "fr", false, "duree delai preselection"},
    {Of({cPreset}), "it", false, "durata ritardo preimpostato preimpostazione"},

    {Of({cRequest}), "en", false, "request command button push trigger pulse"},
    {Of({cRequest}), "en", true, "req rq cmd btn"},
    {Of({cRequest}), "de", false, "anforderung befehl taster impuls"},
    {Of({cRequest}), "de", true, "anf"},
    {Of({cRequest}), "fr", false, "demande commande bouton impulsion poussoir"},
    {Of({cRequest}), "fr", true, "dem cde"},
    {Of({cRequest}), "it", false, "richiesta comando pulsante impulso"},
    {Of({cRequest}), "it", true, "ric rich"},

    {Of({cFan}), "en", false, "fan fancoil coil ventilator ventilation"},
    {Of({cFan}), "en", true, "fcu"},
    {Of({cFan}), "de", false, "luefter lufter geblaese lueftung"},
    {Of({cFan}), "fr", false, "ventilateur ventilo ventiloconvecteur"},
    {Of({cFan}), "it", false, "ventilatore ventola ventilconvettore ventilazione"},
    {Of({cFan}), "it", true, "vent"},

    {Of({cSpeed}), "en", false, "speed stage"},
    {Of({cSpeed}), "en", true, "spd"},
    {Of({cSpeed}), "de", false, "stufe stufen drehzahl geschwindigkeit"},
    {Of({cSpeed}), "fr", false, "vitesse"},
    {Of({cSpeed}), "fr", true, "vit"},
    {Of({cSpeed}), "it", false, "velocita"},
    {Of({cSpeed}), "it", true, "vel"},

    {Of({cLimit}), "en", false, "limit limitation"},
    {Of({cLimit}), "en", true, "lim"},
    {Of({cLimit}), "de", false, "grenze begrenzung grenzwert"},
    {Of({cLimit}), "fr", false, "limite"},
    {Of({cLimit}), "it", false, "limitazione"},

    {Of({cMax}), "en", false, "max maximum highest"},
    {Of({cMax}), "de", false, "maximal hoechst hoechstwert"},
    {Of({cMax}), "fr", false, "maximale maxi"},
    {Of({cMax}), "it", false, "massimo massima"},
    {Of({cMin}), "en", false, "min minimum lowest"},
    {Of({cMin}), "de", false, "minimal mindest"},
    {Of({cMin}), "fr", false, "minimale mini"},
    {Of({cMin}), "it", false, "minimo minima"},

    {Of({cBoost}), "en", false, "boost turbo"},
    {Of({cBoost}), "de", false, "stoss stosslueftung intensiv"},

    {Of({cDoor}), "en", false, "door entrance gate"},
    {Of({cDoor}), "de", false, "tuer tur tuere eingang tor"},
    {Of({cDoor}), "fr", false, "porte entree portail"},
    {Of({cDoor}), "it", false, "porta ingresso portone cancello"},

    {Of({cOpen}), "en", false, "open opener opening unlock release"},
    {Of({cOpen}), "de", false, "oeffnen offnen oeffner offner entriegeln"},
    {Of({cOpen}), "de", true, "auf"},
    {Of({cOpen}), "fr", false, "ouvrir ouverture ouvre"},
    {Of({cOpen}), "it", false, "apri aprire apertura apriporta"},

    {Of({cFeedback}), "en", false, "feedback actual readback effective measured"},
    {Of({cFeedback}), "en", true, "fb act"},
    {Of({cFeedback}), "de", false, "rueckmeldung istwert effektiv gemessen"},
    {Of({cFeedback}), "de", true, "ist"},
    {Of({cFeedback}), "fr", false, "retour reel reelle effectif mesure"},
    {Of({cFeedback}), "it", false, "ritorno effettivo reale misurato misurata"},

    {Of({cFault}), "en", false, "fault error alarm failure warning"},
    {Of({cFault}), "en", true, "err alm"},
    {Of({cFault}), "de", false, "stoerung fehler warnung"},
    {Of({cFault}), "fr", false, "defaut erreur alarme panne"},
    {Of({cFault}), "it", false, "guasto errore allarme anomalia"},

    {Of({cScene}), "en", false, "scene group all central"},
    {Of({cScene}), "de", false, "szene gruppe alle zentral"},
    {Of({cScene}), "fr", false, "groupe tous general"},
    {Of({cScene}), "it", false, "scena gruppo tutti generale"},

    {Of({cTilt}), "en", false, "tilt slat angle lamella"},
    {Of({cTilt}), "de", false, "lamelle winkel wendung"},
    {Of({cTilt}), "fr", false, "lame inclinaison orientation"},
    {Of({cTilt}), "it", false, "lamelle inclinazione orientamento"},

    {Of({cRemaining}), "en", false, "remaining left rest"},
    {Of({cRemaining}), "de", false, "restzeit verbleibend"},
    {Of({cRemaining}), "fr", false, "restant reste restante"},
    {Of({cRemaining}), "it", false, "residuo residua rimanente"},

    {Of({cRunning}), "en", false, "running run"},
    {Of({cRunning}), "de", false, "laeuft lauf"},

    {Of({cValve}), "en", false, "valve actuator"},
    {Of({cValve}), "de", false, "ventil stellantrieb"},
    {Of({cValve}), "fr", false, "vanne"},
    {Of({cValve}), "it", false, "valvola"},

    {Of({cCount}), "en", false, "count counter number hours runtime"},
    {Of({cCount}), "en", true, "cnt"},
    {Of({cCount}), "de", false, "zaehler anzahl stunden betriebsstunden"},
    {Of({cCount}), "fr", false, "compteur nombre heures"},
    {Of({cCount}), "it", false, "contatore conteggio numero ore"},

    {Of({cSensor}), "en", false, "sensor detector contact probe"},
    {Of({cSensor}), "de", false, "fuehler melder kontakt"},
    {Of({cSensor}), "fr", false, "capteur sonde detecteur"},
    {Of({cSensor}), "it", false, "sensore sonda rilevatore contatto"},

    {cNothing, "en", false, "value time"},
    {cNothing, "en", true, "val var"},
    {cNothing, "de", false, "wert zeit betrieb anlage"},
    {cNothing, "fr", false, "valeur temps"},
    {cNothing, "it", false, "valore"},
};

struct TWordInfo {
  TConcepts Meaning = 0;
  bool NameOnly = false;
};

struct TWordIndex {
  std::map<std::string, TWordInfo, std::less<>> Words;
  std::vector<std::string> Conflicts;
  std::size_t Longest = 0;
};

const TWordIndex &WordIndex() {
  static const TWordIndex index = [] {
    TWordIndex ix;
    for (const TVocabulary &row : Vocabulary) {
      std::string_view words = row.Words;
      while (!words.empty()) {
        const std::size_t space = words.find(' ');
        const std::string word(words.substr(0, space));
        words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
        if (word.empty()) continue;
        auto [it, added] = ix.Words.emplace(word, TWordInfo{row.Meaning, row.NameOnly});
        // A word may stand in several languages' rows, but must mean the same in each.
        if (!added && it->second.Meaning != row.Meaning) ix.Conflicts.push_back(word);
        if (!added) it->second.NameOnly = it->second.NameOnly && row.NameOnly;
        ix.Longest = std::max(ix.Longest, word.size());
      }
    }
    return ix;
  }();
  return index;
}

// The word, or the word without a plural or linking "s" (blinds, Anwesenheits-).
const TWordInfo *Lookup(std::string_view Word, bool InName) {
  const auto &words = WordIndex().Words;
  for (std::string_view form : {Word, Word.size() > 3 && Word.back() == 's' ? Word.substr(0, Word.size() - 1) : Word}) {
    auto it = words.find(form);
    if (it != words.end() && (InName || !it->second.NameOnly)) return &it->second;
  }
  return nullptr;
}

// A word written without separators ("fanspeed", "raumtemperatur") as known
// words of at least three letters, the fewest pieces that cover it; nothing
// when it is not made of them. Only pieces up to the longest known word are
// tried, so the work grows with the length of the word, not its square.
const TWordInfo *Compound(const std::string &Word, bool InName, TWordInfo &Out) {
  constexpr std::size_t shortest = 3;
  const std::size_t n = Word.size(), longest = WordIndex().Longest + 1;  // +1: a plural "s"
  if (n < 2 * shortest) return nullptr;
  constexpr int unreachable = INT_MAX;
  std::vector<int> pieces(n + 1, unreachable);
  std::vector<std::size_t> from(n + 1, 0);
  pieces[0] = 0;
  const std::string_view w = Word;
  for (std::size_t end = shortest; end <= n; ++end)
    for (std::size_t start = end >= longest ? end - longest : 0; start + shortest <= end; ++start)
      if (pieces[start] != unreachable && pieces[start] + 1 < pieces[end] &&
          Lookup(w.substr(start, end - start), InName)) {
        pieces[end] = pieces[start] + 1;
        from[end] = start;
      }
  if (pieces[n] == unreachable) return nullptr;
  Out = {};
  for (std::size_t end = n; end > 0; end = from[end])
    Out.Meaning |= Lookup(w.substr(from[end], end - from[end]), InName)->Meaning;
  return &Out;
}

bool IsDigits(const std::string &s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

int NumberOf(const std::string &Digits) { return Digits.size() > 6 ? -1 : std::stoi(Digits); }

// A description in UTF-8 with the accented letters of the supported languages
// written as their plain letters (Außen -> Aussen, Humidité -> Humidite, Porta
// d'ingresso stays); any other non-ASCII character separates words.
std::string FoldDescription(const std::string &Text) {
  // U+00C0..U+00FF, lower case.
  static const char *const latin1[64] = {"a", "a", "a",  "a", "ae", "a",  "ae", "c", "e",  "e",  "e",  "e", "i",
                                         "i", "i", "i",  "d", "n",  "o",  "o",  "o", "o",  "oe", " ",  "o", "u",
                                         "u", "u", "ue", "y", "th", "ss", "a",  "a", "a",  "a",  "ae", "a", "ae",
                                         "c", "e", "e",  "e", "e",  "i",  "i",  "i", "i",  "d",  "n",  "o", "o",
                                         "o", "o", "oe", " ", "o",  "u",  "u",  "u", "ue", "y",  "th", "y"};
  std::string out;
  out.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const auto c = static_cast<unsigned char>(Text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const auto next = i + 1 < Text.size() ? static_cast<unsigned char>(Text[i + 1]) : 0;
    if (c == 0xC3 && next >= 0x80 && next <= 0xBF) {
      out += latin1[next - 0x80];
      ++i;
    } else if (c == 0xC5 && (next == 0x92 || next == 0x93)) {  // Œ œ
      out += "oe";
      ++i;
    } else {
      out += ' ';
    }
  }
  return out;
}

// One variable as the matcher sees it.
struct TVarInfo {
  const TRuredVar *Var = nullptr;
  bool Usable = false;  // the panel can read it, and it is no array
  TConcepts Name = 0, Desc = 0;
  std::vector<TConcepts> TokenConcepts;              // per word of the name
  std::vector<bool> TokenKnown;                      // per word of the name: a number or a known word
  std::vector<std::pair<int, std::size_t>> Numbers;  // numbers in the name, with their word's place
  int DescNumber = -1;                               // the description's only number, else -1
};

TVarInfo Analyse(const TRuredVar &V) {
  TVarInfo info;
  info.Var = &V;
  info.Usable = VarTypWidth(V.Typ()) > 0 && V.ArrayCount() <= 1 && V.Scope() == vsGlobal;
  const std::vector<std::string> tokens = SplitVarName(V.Name());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    TWordInfo compound;
    const TWordInfo *w = nullptr;
    if (IsDigits(tokens[i]))
      info.Numbers.emplace_back(NumberOf(tokens[i]), i);
    else if (!(w = Lookup(tokens[i], true)))
      w = Compound(tokens[i], true, compound);
    info.TokenConcepts.push_back(w ? w->Meaning : 0);
    info.TokenKnown.push_back(w || IsDigits(tokens[i]));
    info.Name |= info.TokenConcepts.back();
  }
  int numbers = 0;
  const std::vector<std::string> words = SplitVarName(FoldDescription(V.Description()));
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string &word = words[i];
    TWordInfo compound;
    if (IsDigits(word)) {
      ++numbers;
      info.DescNumber = NumberOf(word);
    } else if (const TWordInfo *w = Lookup(word, false); w || (w = Compound(word, false, compound))) {
      TConcepts meaning = w->Meaning;
      // "min 0, max 100" gives the range of the value, not what the value is.
      if (i + 1 < words.size() && IsDigits(words[i + 1])) meaning &= ~Of({cMin, cMax});
      info.Desc |= meaning;
    }
  }
  if (numbers != 1) info.DescNumber = -1;
  return info;
}

enum TFamily { fmNone = -1, fmLights, fmDimmers, fmBlinds, fmFamilyCount };

// What a role's variable must be able to hold.
enum TRoleKind {
  rkSwitch,     // written: on/off or a request, a bit
  rkLevel,      // written: a level, position, setpoint, preset or limit, an integer
  rkReading,    // read: a measured value or a state of several values, any number but a bit
  rkIndicator,  // read: on or off, any number, a bit fits best
};

// Words that say a variable reports rather than commands: a role the panel
// writes never takes one, unless the role itself names that word (the fan's
// maximum request, the fan's limit).
constexpr TConcepts WriteGuard =
    Of({cStatus, cCount, cMin, cMax, cLimit, cFeedback, cSensor, cRunning, cFault, cRemaining, cIndicator});

struct TRule {
  std::vector<TConcepts> Required;  // each group needs one of its concepts
  TConcepts Optional = 0;           // each adds to the score
  TConcepts Forbidden = 0;
  TRoleKind Kind = rkReading;
  TFamily Family = fmNone;
  int Index = 0;  // the number of a numbered role
  // Words that hint at the role without naming it: in a name they count as much
  // as a required word towards the candidates of a role left unset.
  TConcepts Hint = 0;
  // Words a name may carry beside the role's own without costing points.
  TConcepts Tolerated = 0;
  // The last required group may be missing when the name says nothing else
  // (a bare "Sollwert" is the room's setpoint; "CO2_Sollwert" is not).
  bool LastGroupImplied = false;
};

bool IsWritten(TRoleKind K) { return K == rkSwitch || K == rkLevel; }

bool KindTakes(TRoleKind K, TRuredVarTyp T) {
  switch (K) {
    case rkSwitch: return T == vtBit;
    case rkLevel: return T == vtWord || T == vtInt || T == vtLong;
    case rkReading: return T == vtWord || T == vtInt || T == vtLong || T == vtReal;
    case rkIndicator: return VarTypWidth(T) > 0;
  }
  return false;
}

// The words that pick out a family's number in a name with several ("R12_Light0").
TConcepts FamilySubject(TFamily F) {
  switch (F) {
    case fmLights: return Of({cLight});
    case fmDimmers: return Of({cDimmer, cLight});
    case fmBlinds: return Of({cBlind});
    default: return 0;
  }
}

const std::array<TRule, GadgetRoleCount> &Rules() {
  static const std::array<TRule, GadgetRoleCount> rules = [] {
    std::array<TRule, GadgetRoleCount> r{};
    const TConcepts never = Of({cFault, cScene});
    for (int i = 0; i < 4; ++i) {
      TRule &light = r[static_cast<std::size_t>(grLight0OnOff + i)];
      light = {{Of({cLight})},
               Of({cOnOff}),
               never | Of({cDimmer, cBlind, cFan, cTilt, cSetpoint, cTimer, cFeedback, cIndicator}),
               rkSwitch,
               fmLights,
               i};
      light.Tolerated = Of({cRequest, cIndoor});
      TRule &dimmer = r[static_cast<std::size_t>(grLight0Dimmer + i)];
      dimmer = {{Of({cDimmer})},
                Of({cLight, cSetpoint}),
                never | Of({cBlind, cFan, cFeedback, cTilt, cSpeed}),
                rkLevel,
                fmDimmers,
                i};
      dimmer.Tolerated = Of({cIndoor, cPosition});
      TRule &blind = r[static_cast<std::size_t>(grBlinds0Setpoint + i)];
      blind = {{Of({cBlind})},
               Of({cSetpoint, cPosition}),
               never | Of({cFeedback, cLight, cTilt, cSpeed, cFan}),
               rkLevel,
               fmBlinds,
               i};
      blind.Tolerated = Of({cIndoor});
    }
    const TConcepts notAReading = never | Of({cSetpoint, cMin, cMax, cLimit});
    const TConcepts measured = Of({cFeedback, cSensor});
    r[grOutdoorTemperature] = {{Of({cOutdoor}), Of({cTemperature})}, {}, notAReading | Of({cHumidity, cIndoor})};
    r[grOutdoorTemperature].Tolerated = measured;
    r[grRelativeHumidity] = {{Of({cHumidity})}, Of({cRelative, cIndoor}), notAReading | Of({cOutdoor})};
    r[grRelativeHumidity].Tolerated = measured;
    r[grIndoorTemperature] = {{Of({cIndoor}), Of({cTemperature})}, {}, notAReading | Of({cOutdoor, cHumidity})};
    r[grIndoorTemperature].Tolerated = measured;
    r[grThermostatSetpoint] = {
        {Of({cSetpoint}), Of({cTemperature, cThermostat})},
        Of({cIndoor}),
        never | Of({cBlind, cOutdoor, cHumidity, cLight, cDimmer, cFan, cPosition, cSpeed, cPresence, cTilt, cValve}),
        rkLevel};
    r[grThermostatSetpoint].LastGroupImplied = true;
    r[grThermostatActive] = {{Of({cThermostat}), Of({cOnOff})}, {}, never | Of({cSetpoint}), rkSwitch};
    r[grIndicatorHvac] = {{Of({cHvac})}, Of({cIndicator, cHeatCool, cStatus}), never | Of({cSetpoint, cFan, cValve})};
    r[grIndicatorHvac].Hint = Of({cHeatCool});  // heating and cooling
    r[grIndicatorLock] = {{Of({cLock})}, Of({cIndicator, cDoor, cStatus}), never | Of({cOpen, cRequest}), rkIndicator};
    r[grIndicatorAuto] = {{Of({cAuto})}, Of({cIndicator, cStatus}), never | Of({cRequest}), rkIndicator};
    r[grIndicatorTimer] = {{Of({cTimer}), Of({cIndicator, cRunning, cStatus})},
                           Of({cPresence}),
                           never | Of({cPreset, cRequest, cRemaining}),
                           rkIndicator};
    r[grPresencePreset] = {{Of({cPresence}), Of({cPreset})}, {}, never | Of({cRequest, cIndicator}), rkLevel};
    r[grPresenceTimer] = {
        {Of({cPresence}), Of({cTimer, cRemaining})}, {}, never | Of({cPreset, cRequest, cIndicator, cRunning})};
    r[grPresenceRequest] = {{Of({cPresence}), Of({cRequest})}, {}, never | Of({cTimer, cPreset}), rkSwitch};
    r[grFanSpeed] = {{Of({cFan}), Of({cSpeed})}, {}, never | Of({cLimit, cMax, cBoost, cRequest})};
    r[grFanSpeed].Tolerated = measured;
    r[grFanLimit] = {{Of({cFan}), Of({cLimit})}, Of({cSpeed}), never | Of({cRequest, cBoost}), rkLevel};
    r[grFanLimit].Tolerated = Of({cMax});
    r[grFanMaxRequest] = {
        {Of({cFan}), Of({cBoost, cMax})}, Of({cRequest}), never | Of({cLimit, cSpeed, cTimer, cTemperature}), rkSwitch};
    r[grDoorOpenRequest] = {{Of({cDoor}), Of({cOpen})}, Of({cRequest}), never | Of({cLock}), rkSwitch};
    for (TRule &rule : r) {
      if (!IsWritten(rule.Kind)) continue;
      TConcepts named = 0;
      for (TConcepts group : rule.Required) named |= group;
      rule.Forbidden |= WriteGuard & ~named;
    }
    // A speed limit is the highest speed allowed ("vitesse maximale autorisée").
    r[grFanLimit].Forbidden &= ~Of({cMax});
    return r;
  }();
  return rules;
}

// The variable's number for a numbered role: the only number in its name, or the
// one right after a word of the family; without a number in the name, the only
// number in its description ("Light 2"). -1 when there is none or no clear one.
int NumberFor(const TVarInfo &V, TFamily F) {
  // A name of no known word ("DO_12") numbers an output, not a light.
  if (V.Numbers.empty() || V.Name == 0) return V.DescNumber;
  if (V.Numbers.size() == 1) return V.Numbers.front().first;
  int found = -1, count = 0;
  for (const auto &[value, at] : V.Numbers)
    if (at > 0 && (V.TokenConcepts[at - 1] & FamilySubject(F))) {
      found = value;
      ++count;
    }
  return count == 1 ? found : -1;
}

// The words of V's name that say something the role has no use for, unknown
// words included.
int Unexplained(const TRule &R, const TVarInfo &V) {
  TConcepts explained = R.Optional | R.Tolerated;
  for (TConcepts group : R.Required) explained |= group;
  int n = 0;
  for (std::size_t i = 0; i < V.TokenConcepts.size(); ++i)
    if (!V.TokenKnown[i] || (V.TokenConcepts[i] & ~explained)) ++n;
  return n;
}

constexpr int NoMatch = INT_MIN;
constexpr int AnyNumber = -2;

// How well V serves the role; NoMatch when it cannot. Number is the number the
// variable must carry (AnyNumber: not looked at). A word counts alike in the
// name and in the description; a word of the name that the role has no use for
// costs more than an optional word earns.
int Score(const TRule &R, const TVarInfo &V, int Number) {
  if (!V.Usable || !KindTakes(R.Kind, V.Var->Typ())) return NoMatch;
  const TConcepts all = V.Name | V.Desc;
  if (R.Forbidden & all) return NoMatch;
  if (R.Family != fmNone && Number != AnyNumber && NumberFor(V, R.Family) != Number) return NoMatch;
  const int unexplained = Unexplained(R, V);
  int score = 0;
  for (std::size_t g = 0; g < R.Required.size(); ++g) {
    if (R.Required[g] & all)
      score += 4;
    else if (!(R.LastGroupImplied && g + 1 == R.Required.size() && unexplained == 0))
      return NoMatch;
  }
  score += 2 * CountOf(R.Optional & all) - 3 * unexplained;
  if (R.Kind == rkIndicator && V.Var->Typ() == vtBit) ++score;
  return score;
}

// A looser look for the candidates of a role left unset: variables whose name
// shares part of its meaning, whatever rules them out, but never one the panel
// must not write to. A word of the role in a description alone is too common
// ("the light by the door") to count.
int Likeness(const TRule &R, const TVarInfo &V, int Number) {
  if (!V.Usable) return NoMatch;
  if (IsWritten(R.Kind) && (!KindTakes(R.Kind, V.Var->Typ()) || (R.Forbidden & WriteGuard & (V.Name | V.Desc))))
    return NoMatch;
  int score = 0;
  for (const TConcepts &group : R.Required) score += (group & V.Name) ? 3 : (group & V.Desc) ? 1 : 0;
  if (R.Hint & V.Name) score += 3;
  if (score < 3) return NoMatch;
  score += CountOf(R.Optional & (V.Name | V.Desc));
  if (R.Family != fmNone) {
    const int n = NumberFor(V, R.Family);
    if (n >= 0 && n != Number) return NoMatch;
    if (n == Number) score += 2;
  }
  return score;
}

}  // namespace

std::vector<std::string> SplitVarName(const std::string &AName) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty()) out.push_back(cur);
    cur.clear();
  };
  for (std::size_t i = 0; i < AName.size(); ++i) {
    const auto c = static_cast<unsigned char>(AName[i]);
    if (!std::isalnum(c)) {
      flush();
      continue;
    }
    if (!cur.empty()) {
      const auto p = static_cast<unsigned char>(AName[i - 1]);
      const bool next_lower = i + 1 < AName.size() && std::islower(static_cast<unsigned char>(AName[i + 1]));
      if (bool(std::isdigit(c)) != bool(std::isdigit(p)) || (std::islower(p) && std::isupper(c)) ||
          (std::isupper(p) && std::isupper(c) && next_lower))
        flush();
    }
    cur += static_cast<char>(std::tolower(c));
  }
  flush();
  return out;
}

bool IsWrittenGadgetRole(int ARole) {
  return ARole >= 0 && ARole < GadgetRoleCount && IsWritten(Rules()[static_cast<std::size_t>(ARole)].Kind);
}

bool GadgetRoleTakesType(int ARole, TRuredVarTyp ATyp) {
  return ARole >= 0 && ARole < GadgetRoleCount && KindTakes(Rules()[static_cast<std::size_t>(ARole)].Kind, ATyp);
}

std::vector<std::string> VocabularyConflicts() { return WordIndex().Conflicts; }

TRoleProposals ProposeGadgetBindings(const TRuredVarList &AVars) {
  std::vector<TVarInfo> vars;
  for (int i = 0; i < AVars.Count(); ++i) vars.push_back(Analyse(*AVars.Items(i)));
  const auto &rules = Rules();

  // Numbering, per family and else per room: a family with a 0 counts from 0; one
  // with a 4 and no 0 counts from 1 ("Licht1".."Licht4"); a family that shows
  // neither (two blinds, 1 and 2) counts as the room's other families do.
  enum { nbUnknown, nbFrom0, nbFrom1 };
  std::array<int, fmFamilyCount> numbering{};
  for (int f = 0; f < fmFamilyCount; ++f) {
    std::set<int> numbers;
    for (const TRule &r : rules)
      if (r.Family == f && r.Index == 0)
        for (const TVarInfo &v : vars)
          if (Score(r, v, AnyNumber) != NoMatch) numbers.insert(NumberFor(v, r.Family));
    numbering[static_cast<std::size_t>(f)] = numbers.count(0) ? nbFrom0 : numbers.count(4) ? nbFrom1 : nbUnknown;
  }
  const bool roomFrom1 = std::count(numbering.begin(), numbering.end(), nbFrom1) > 0 &&
                         std::count(numbering.begin(), numbering.end(), nbFrom0) == 0;
  auto numberOf = [&](const TRule &r) {
    if (r.Family == fmNone) return AnyNumber;
    const int n = numbering[static_cast<std::size_t>(r.Family)];
    return r.Index + (n == nbFrom1 || (n == nbUnknown && roomFrom1) ? 1 : 0);
  };

  TRoleProposals proposals;
  std::map<const TRuredVar *, std::vector<int>> chosenBy;
  for (int role = 0; role < GadgetRoleCount; ++role) {
    const TRule &r = rules[static_cast<std::size_t>(role)];
    TRoleProposal &p = proposals[static_cast<std::size_t>(role)];
    int best = NoMatch, second = NoMatch;
    const TVarInfo *bestVar = nullptr, *secondVar = nullptr;
    for (const TVarInfo &v : vars) {
      const int s = Score(r, v, numberOf(r));
      if (s == NoMatch) continue;
      if (!bestVar || s > best) {
        second = best;
        secondVar = bestVar;
        best = s;
        bestVar = &v;
      } else if (!secondVar || s > second) {
        second = s;
        secondVar = &v;
      }
    }
    if (!bestVar)
      p.Why = "no variable fits";
    else if (secondVar && best == second)
      p.Why = bestVar->Var->Name() + " and " + secondVar->Var->Name() + " fit equally well";
    else {
      p.Variable = bestVar->Var->Name();
      chosenBy[bestVar->Var].push_back(role);
    }
  }
  // One variable cannot serve two roles: neither is taken.
  for (const auto &[var, roles] : chosenBy) {
    if (roles.size() < 2) continue;
    std::string names;
    for (int role : roles)
      names += std::string(names.empty() ? "" : ", ") + GadgetRoleNames[static_cast<std::size_t>(role)];
    for (int role : roles) {
      proposals[static_cast<std::size_t>(role)].Variable.clear();
      proposals[static_cast<std::size_t>(role)].Why = var->Name() + " fits several roles (" + names + ")";
    }
  }
  for (int role = 0; role < GadgetRoleCount; ++role) {
    TRoleProposal &p = proposals[static_cast<std::size_t>(role)];
    if (!p.Variable.empty()) continue;
    const TRule &r = rules[static_cast<std::size_t>(role)];
    // Close matches first, then the looser ones.
    std::vector<std::pair<long, std::string>> ranked;
    for (const TVarInfo &v : vars) {
      const int close = Score(r, v, numberOf(r));
      const int loose = Likeness(r, v, numberOf(r) == AnyNumber ? -1 : numberOf(r));
      if (close != NoMatch)
        ranked.emplace_back(1000L + close, v.Var->Name());
      else if (loose != NoMatch)
        ranked.emplace_back(loose, v.Var->Name());
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &[score, name] : ranked) {
      if (p.Candidates.size() == 3) break;
      if (std::find(p.Candidates.begin(), p.Candidates.end(), name) == p.Candidates.end()) p.Candidates.push_back(name);
    }
  }
  return proposals;
}
