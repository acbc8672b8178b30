/*
 * Checks the lookup from a language code to the tray's quit label: codes must match byte for byte,
 * and unknown ones get the default 退出.
 */
#include <gtest/gtest.h>

#include "tray_labels.h"

namespace {

struct Case {
  const char* code;
  const char* label;
};

TEST(TrayQuitLabels, MapsCodesExactlyByLengthWithDefault) {
  // The separator is part of the code and differs by language: en_US and uk-UA are known, en-US
  // and uk_UA are not.
  const Case cases[] = {
      {"en_US", "Quit"},      {"es_ES", "Salir"},     {"zh-Hant", "離開"},    {"zh-Hans", "退出"},
      {"nn_NO", "Avslutt"},   {"nb_NO", "Avslutt"},   {"no", "Avslutt"},      {"ar", "الخروج"},
      {"ar_SA", "الخروج"},    {"uk-UA", "Вийти"},     {"uk", "Вийти"},        {"fr_BE", "Quitter"},
      {"zh_HK", "離開"},      {"zh_TW", "離開"},      {"pl_PL", "Zakończ"},   {"tr", "Çıkış"},
      {"ko_KR", "종료"},      {"ja", "終了"},         {"el_GR", "Έξοδος"},    {"cs", "Ukončit"},
      {"fi_FI", "Lopeta"},    {"da", "Afslut"},       {"sv_SE", "Avsluta"},   {"nl", "Afsluiten"},
      {"pt_BR", "Sair"},      {"it_IT", "Esci"},      {"ru", "Выйти"},        {"de_DE", "Beenden"},
      // Unknown codes, wrong case, wrong separator, other lengths: the default.
      {"", "退出"},           {"EN", "退出"},         {"en-US", "退出"},      {"zh-CN", "退出"},
      {"uk_UA", "退出"},      {"zh_Hant", "退出"},    {"eng", "退出"},        {"en_US ", "退出"},
      {"e", "退出"},          {"xx", "退出"},         {"zh-hant", "退出"},    {"zh_CN", "退出"},
  };
  for (const auto& c : cases) EXPECT_EQ(vornax::tray_quit_labels(c.code), c.label) << "code '" << c.code << "'";
}

TEST(TrayQuitLabels, ComparesBytesNotPrefixes) {
  using namespace std::string_view_literals;
  // The sv suffix counts the NUL. "en_U\0" has five bytes like "en_US" and differs in the last
  // one, so a match on length or prefix alone would be wrong.
  EXPECT_EQ(vornax::tray_quit_labels("en\0"sv), "退出");
  EXPECT_EQ(vornax::tray_quit_labels("en_U\0"sv), "退出");
}

}  // namespace
