/*
 * Maps a language code to the tray's quit label through three fixed tables, one per code length.
 * tray_quit_labels picks the table by size and find scans it for an exact match, both falling back
 * to kDefaultQuitLabel. The returned views point at string literals, so they stay valid for the
 * whole run.
 */
#include "tray_labels.h"

#include <array>
#include <utility>

namespace vornax {
namespace {

using Entry = std::pair<std::string_view, std::string_view>;

constexpr std::array<Entry, 21> kTwoLetter{{
    {"en", "Quit"},   {"fr", "Quitter"}, {"de", "Beenden"},   {"es", "Salir"},   {"pt", "Sair"},
    {"it", "Esci"},   {"ru", "Выйти"},   {"pl", "Zakończ"},   {"ja", "終了"},    {"ko", "종료"},
    {"zh", "退出"},   {"nl", "Afsluiten"}, {"sv", "Avsluta"}, {"da", "Afslut"},  {"fi", "Lopeta"},
    {"no", "Avslutt"}, {"cs", "Ukončit"}, {"el", "Έξοδος"},  {"uk", "Вийти"},   {"tr", "Çıkış"},
    {"ar", "الخروج"},
}};

// The region can change the label: zh_TW and zh_HK differ from zh_CN.
constexpr std::array<Entry, 28> kFiveChar{{
    {"en_US", "Quit"},    {"fr_FR", "Quitter"}, {"fr_CA", "Quitter"}, {"fr_BE", "Quitter"},
    {"de_DE", "Beenden"}, {"es_ES", "Salir"},   {"es_MX", "Salir"},   {"pt_PT", "Sair"},
    {"pt_BR", "Sair"},    {"it_IT", "Esci"},    {"ru_RU", "Выйти"},   {"pl_PL", "Zakończ"},
    {"ja_JP", "終了"},    {"ko_KR", "종료"},    {"zh_CN", "退出"},    {"zh_TW", "離開"},
    {"zh_HK", "離開"},    {"nl_NL", "Afsluiten"}, {"sv_SE", "Avsluta"}, {"da_DK", "Afslut"},
    {"fi_FI", "Lopeta"},  {"nb_NO", "Avslutt"}, {"nn_NO", "Avslutt"}, {"cs_CZ", "Ukončit"},
    {"el_GR", "Έξοδος"},  {"uk-UA", "Вийти"},   {"tr_TR", "Çıkış"},   {"ar_SA", "الخروج"},
}};

constexpr std::array<Entry, 2> kSevenChar{{{"zh-Hans", "退出"}, {"zh-Hant", "離開"}}};

// N is deduced, so one linear scan serves all three table sizes.
template <std::size_t N>
std::string_view find(const std::array<Entry, N>& table, std::string_view code) {
  for (const auto& [c, label] : table)
    if (c == code) return label;
  return kDefaultQuitLabel;
}

}  // namespace

// A code is not shortened to its language: "fr_CA" gives "Quitter", but "fr_CH" is not in the
// five-character table and gets the default, not the label of "fr".
std::string_view tray_quit_labels(std::string_view code) {
  switch (code.size()) {
    case 2: return find(kTwoLetter, code);
    case 5: return find(kFiveChar, code);
    case 7: return find(kSevenChar, code);
    default: return kDefaultQuitLabel;
  }
}

}  // namespace vornax
