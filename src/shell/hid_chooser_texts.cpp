/*
 * Finds the device chooser's strings for a language code in two steps. kCodes first turns the code
 * into a language key, then texts_of looks that key up in the table held by languages(), so
 * regional codes such as fr_FR, fr_CA and fr_BE share one set of strings. Both steps are plain
 * scans over small constant tables, and a miss in either ends at the "zh" entry. The caller gets
 * its own copy of the strings.
 */
#include "hid_chooser_texts.h"

#include <array>
#include <utility>

namespace shell::hid {
namespace {

// The strings are filled in by position, in the field order of ChooserTexts. As they all have the
// same type, two swapped strings, or a reordered field, would still compile and show the wrong
// text.
struct Language {
  std::string_view key;
  ChooserTexts texts;
};

// One entry per language of the tray's table; "zh" is simplified, "zh-Hant" traditional Chinese.
const std::array<Language, 22>& languages() {
  // Built on the first call and kept until the program ends, so references into it stay valid. The
  // size has to grow with each new language: too many entries do not compile, while too few leave
  // blank ones at the end. An underscore marks the letter after it as the mnemonic: "C_onnect"
  // uses O because "_Cancel" already has C. The Japanese, Korean and Chinese texts add a Latin
  // letter in brackets instead, as in "(_D)".
  static const std::array<Language, 22> table{{
      {"en", {"Connect a device", "Choose the _device this application may use:", "No matching device is connected.", "_Cancel", "C_onnect", "Unknown device", "Cannot be opened"}},
      {"fr", {"Connecter un appareil", "Choisissez l'_appareil que cette application peut utiliser :", "Aucun appareil correspondant n'est connecté.", "_Annuler", "C_onnecter", "Appareil inconnu", "Ouverture impossible"}},
      {"de", {"Gerät verbinden", "Wählen Sie das _Gerät, das diese Anwendung verwenden darf:", "Kein passendes Gerät ist angeschlossen.", "_Abbrechen", "_Verbinden", "Unbekanntes Gerät", "Kann nicht geöffnet werden"}},
      {"es", {"Conectar un dispositivo", "Elija el _dispositivo que esta aplicación puede usar:", "No hay ningún dispositivo compatible conectado.", "_Cancelar", "C_onectar", "Dispositivo desconocido", "No se puede abrir"}},
      {"pt", {"Conectar um dispositivo", "Escolha o _dispositivo que este aplicativo pode usar:", "Nenhum dispositivo compatível está conectado.", "_Cancelar", "C_onectar", "Dispositivo desconhecido", "Não é possível abrir"}},
      {"it", {"Connetti un dispositivo", "Scegli il _dispositivo che questa applicazione può usare:", "Nessun dispositivo corrispondente è collegato.", "_Annulla", "C_onnetti", "Dispositivo sconosciuto", "Impossibile aprire"}},
      {"ru", {"Подключить устройство", "Выберите _устройство, которое может использовать это приложение:", "Подходящее устройство не подключено.", "_Отмена", "_Подключить", "Неизвестное устройство", "Не удаётся открыть"}},
      {"pl", {"Połącz urządzenie", "Wybierz _urządzenie, którego ta aplikacja może używać:", "Nie podłączono pasującego urządzenia.", "_Anuluj", "_Połącz", "Nieznane urządzenie", "Nie można otworzyć"}},
      {"ja", {"デバイスを接続", "このアプリが使用できるデバイスを選択してください(_D):", "一致するデバイスが接続されていません。", "キャンセル(_C)", "接続(_O)", "不明なデバイス", "開けません"}},
      {"ko", {"장치 연결", "이 앱이 사용할 수 있는 장치를 선택하세요(_D):", "일치하는 장치가 연결되어 있지 않습니다.", "취소(_C)", "연결(_O)", "알 수 없는 장치", "열 수 없음"}},
      {"zh", {"连接设备", "选择此应用可以使用的设备(_D):", "没有连接匹配的设备。", "取消(_C)", "连接(_O)", "未知设备", "无法打开"}},
      {"zh-Hant", {"連接裝置", "選擇此應用程式可以使用的裝置(_D):", "沒有連接相符的裝置。", "取消(_C)", "連接(_O)", "未知裝置", "無法開啟"}},
      {"nl", {"Apparaat verbinden", "Kies het _apparaat dat deze toepassing mag gebruiken:", "Er is geen passend apparaat aangesloten.", "_Annuleren", "_Verbinden", "Onbekend apparaat", "Kan niet worden geopend"}},
      {"sv", {"Anslut en enhet", "Välj den _enhet som det här programmet får använda:", "Ingen matchande enhet är ansluten.", "_Avbryt", "A_nslut", "Okänd enhet", "Kan inte öppnas"}},
      {"da", {"Tilslut en enhed", "Vælg den _enhed, som dette program må bruge:", "Ingen passende enhed er tilsluttet.", "_Annuller", "_Tilslut", "Ukendt enhed", "Kan ikke åbnes"}},
      {"fi", {"Yhdistä laite", "Valitse _laite, jota tämä sovellus saa käyttää:", "Sopivaa laitetta ei ole liitetty.", "_Peruuta", "_Yhdistä", "Tuntematon laite", "Ei voi avata"}},
      {"no", {"Koble til en enhet", "Velg _enheten dette programmet kan bruke:", "Ingen passende enhet er tilkoblet.", "_Avbryt", "_Koble til", "Ukjent enhet", "Kan ikke åpnes"}},
      {"cs", {"Připojit zařízení", "Vyberte _zařízení, které tato aplikace smí používat:", "Není připojeno žádné odpovídající zařízení.", "_Zrušit", "_Připojit", "Neznámé zařízení", "Nelze otevřít"}},
      {"el", {"Σύνδεση συσκευής", "Επιλέξτε τη _συσκευή που μπορεί να χρησιμοποιεί αυτή η εφαρμογή:", "Δεν είναι συνδεδεμένη καμία κατάλληλη συσκευή.", "_Ακύρωση", "_Σύνδεση", "Άγνωστη συσκευή", "Δεν είναι δυνατό το άνοιγμα"}},
      {"uk", {"Підключити пристрій", "Виберіть _пристрій, яким може користуватися ця програма:", "Відповідний пристрій не підключено.", "_Скасувати", "_Підключити", "Невідомий пристрій", "Не вдається відкрити"}},
      {"tr", {"Cihaz bağla", "Bu uygulamanın kullanabileceği _cihazı seçin:", "Eşleşen bir cihaz bağlı değil.", "_İptal", "_Bağlan", "Bilinmeyen cihaz", "Açılamıyor"}},
      {"ar", {"توصيل جهاز", "اختر ال_جهاز الذي يمكن لهذا التطبيق استخدامه:", "لا يوجد جهاز مطابق متصل.", "إل_غاء", "ت_وصيل", "جهاز غير معروف", "يتعذر الفتح"}},
  }};
  return table;
}

// The tray's codes (src/lib/tray_labels.cpp), each with its language.
constexpr std::array<std::pair<std::string_view, std::string_view>, 51> kCodes{{
    {"en", "en"}, {"fr", "fr"}, {"de", "de"}, {"es", "es"}, {"pt", "pt"}, {"it", "it"}, {"ru", "ru"},
    {"pl", "pl"}, {"ja", "ja"}, {"ko", "ko"}, {"zh", "zh"}, {"nl", "nl"}, {"sv", "sv"}, {"da", "da"},
    {"fi", "fi"}, {"no", "no"}, {"cs", "cs"}, {"el", "el"}, {"uk", "uk"}, {"tr", "tr"}, {"ar", "ar"},
    {"en_US", "en"}, {"fr_FR", "fr"}, {"fr_CA", "fr"}, {"fr_BE", "fr"}, {"de_DE", "de"}, {"es_ES", "es"},
    {"es_MX", "es"}, {"pt_PT", "pt"}, {"pt_BR", "pt"}, {"it_IT", "it"}, {"ru_RU", "ru"}, {"pl_PL", "pl"},
    {"ja_JP", "ja"}, {"ko_KR", "ko"}, {"zh_CN", "zh"}, {"zh_TW", "zh-Hant"}, {"zh_HK", "zh-Hant"},
    {"nl_NL", "nl"}, {"sv_SE", "sv"}, {"da_DK", "da"}, {"fi_FI", "fi"}, {"nb_NO", "no"}, {"nn_NO", "no"},
    {"cs_CZ", "cs"}, {"el_GR", "el"}, {"uk-UA", "uk"}, {"tr_TR", "tr"}, {"ar_SA", "ar"},
    {"zh-Hans", "zh"}, {"zh-Hant", "zh-Hant"},
}};

// Returns a reference into the static table. A key that kCodes names but the table lacks would
// raise no error and show Chinese, so a new language needs an entry in both.
const ChooserTexts& texts_of(std::string_view key) {
  for (const auto& l : languages())
    if (l.key == key) return l.texts;
  // The second call ends because "zh" is in the table. Without that entry this would call itself
  // without end.
  return texts_of("zh");
}

}  // namespace

// "zh_TW" gives the key "zh-Hant" and so the traditional texts, and "fr_CA" gives "fr". A region
// is not cut off to find its language: "fr_CH" is not in the list, so it gets the Chinese texts
// and not the French ones.
ChooserTexts chooser_texts(std::string_view code) {
  for (const auto& [c, key] : kCodes)
    if (c == code) return texts_of(key);
  return texts_of("zh");
}

}  // namespace shell::hid
