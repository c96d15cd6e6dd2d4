#include "QuillerCore/Services/TransportErrorTexts.h"

#include "TarnKit/Localization/TarnLanguagePreference.h"
#include "TarnKit/Localization/TarnText.h"
#include "TarnKit/Net/HTTPTransfer.h"

#include <array>

namespace quiller::TransportErrorTexts {
namespace {

struct Text {
    std::string_view en;
    std::string_view tr;
};

constexpr std::array kTexts{
    Text{"unsupported URL", "desteklenmeyen URL"},
    Text{"bad URL", "geçersiz URL"},
    Text{"A server with the specified hostname could not be found.",
         "Belirtilen ana makine adına sahip bir sunucu bulunamadı."},
    Text{"Could not connect to the server.", "Sunucuya bağlanılamadı."},
    Text{"The server cannot be reached from this network.", "Sunucuya bu ağdan ulaşılamıyor."},
    Text{"The request timed out.", "İstek zaman aşımına uğradı."},
    Text{"too many HTTP redirects", "çok fazla HTTP yönlendirmesi"},
    Text{"The network connection was lost.", "Ağ bağlantısı kesildi."},
    Text{"bad server response", "hatalı sunucu yanıtı"},
    Text{"cannot decode content data", "içerik verisinin kodu çözülemiyor"},
    Text{"The requested URL was not found on this server.", "İstenen URL bu sunucuda bulunamadı."},
    Text{"An SSL error has occurred and a secure connection to the server cannot be made.",
         "Bir SSL hatası oluştu ve sunucuyla güvenli bağlantı kurulamıyor."},
    Text{"A secure connection to the server could not be made.",
         "Sunucuyla güvenli bağlantı kurulamadı."},
    Text{"The certificate for this server is invalid.", "Bu sunucunun sertifikası geçersiz."},
    Text{"The server did not accept the certificate.", "Sunucu sertifikayı kabul etmedi."},
    Text{"There is not enough memory to complete the request.",
         "İsteği tamamlamak için yeterli bellek yok."},
    Text{"The operation couldn’t be completed.", "İşlem tamamlanamadı."},
    Text{"The operation couldn't be completed.", "İşlem tamamlanamadı."},
    Text{"cancelled", "iptal edildi"},
    Text{"The network transfer could not be set up.", "Ağ aktarımı hazırlanamadı."},
    Text{"The response head is larger than 300 KiB.", "Yanıtın başlık bölümü 300 KiB'tan büyük."},
    Text{"A header line of the response is larger than 100 KiB.",
         "Yanıttaki bir başlık satırı 100 KiB'tan büyük."},
    Text{"The response is larger than 256 MiB.", "Yanıt 256 MiB'tan büyük."},
    Text{"A line of the event stream is larger than 16 MiB.",
         "Olay akışındaki bir satır 16 MiB'tan büyük."},
    Text{"A message from the server is larger than 16 MiB.",
         "Sunucudan gelen bir mesaj 16 MiB'tan büyük."},
    Text{"The server broke the WebSocket protocol.", "Sunucu WebSocket protokolünü ihlal etti."},
    Text{"The server's answer to the WebSocket upgrade is not valid.",
         "Sunucunun WebSocket yükseltmesine verdiği yanıt geçersiz."},
    Text{"The server closed the connection.", "Sunucu bağlantıyı kapattı."},
    Text{"The server closed the connection without answering the WebSocket upgrade. If it "
         "expects a secure connection, use a wss URL.",
         "Sunucu, WebSocket yükseltmesini yanıtlamadan bağlantıyı kapattı. Güvenli bağlantı "
         "bekliyorsa wss URL'si kullanın."},
};

// A text with a detail between a fixed beginning and end.
struct Frame {
    std::string_view enBefore;
    std::string_view enAfter;
    std::string_view trBefore;
    std::string_view trAfter;
};

constexpr std::array kFrames{
    Frame{"The operation couldn’t be completed. (", ")", "İşlem tamamlanamadı. (", ")"},
    Frame{"The operation couldn't be completed: ", ".", "İşlem tamamlanamadı: ", "."},
    Frame{"The certificate for this server is invalid: ", ".",
          "Bu sunucunun sertifikası geçersiz: ", "."},
    Frame{"The server closed the connection (code ", ").", "Sunucu bağlantıyı kapattı (kod ", ")."},
    Frame{"The server refused the WebSocket connection (HTTP ", ").",
          "Sunucu WebSocket bağlantısını reddetti (HTTP ", ")."},
};

} // namespace

std::string localized(std::string_view english, tarn::TarnLanguage language) {
    for (const Text& text : kTexts)
        if (english == text.en)
            return tarn::tarnText(text.en, text.tr, language);
    for (const Frame& frame : kFrames)
        if (const std::optional<std::string> turkish =
                reframed(english, frame.enBefore, frame.enAfter, frame.trBefore, frame.trAfter))
            return tarn::tarnText(english, *turkish, language);
    return std::string(english);
}

std::optional<std::string> reframed(std::string_view text, std::string_view before,
                                    std::string_view after, std::string_view newBefore,
                                    std::string_view newAfter) {
    if (text.size() <= before.size() + after.size() || !text.starts_with(before) ||
        !text.ends_with(after))
        return std::nullopt;
    std::string result(newBefore);
    result += text.substr(before.size(), text.size() - before.size() - after.size());
    result += newAfter;
    return result;
}

tarn::PlatformError localized(const tarn::PlatformError& error) {
    if (error.domain() != tarn::kURLErrorDomain)
        return error;
    return tarn::PlatformError(error.domain(), error.code(),
                               localized(error.description(), tarn::language::current()));
}

} // namespace quiller::TransportErrorTexts
