#include "QuillerCore/Services/SystemErrorTexts.h"

#include "QuillerCore/Services/TransportErrorTexts.h"
#include "TarnKit/Localization/TarnLanguagePreference.h"
#include "TarnKit/Localization/TarnText.h"

#include <array>
#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>

namespace quiller::SystemErrorTexts {
namespace {

// The errors a program's launch and its pipes meet.
struct Text {
    int code;
    std::string_view tr;
};

constexpr std::array kTexts{
    Text{EPERM, "İşleme izin verilmiyor"},
    Text{ENOENT, "Böyle bir dosya ya da klasör yok"},
    Text{E2BIG, "Bağımsız değişken listesi çok uzun"},
    Text{ENOEXEC, "Çalıştırılabilir dosya biçimi hatalı"},
    Text{EAGAIN, "Kaynak geçici olarak kullanılamıyor"},
    Text{ENOMEM, "Bellek ayrılamıyor"},
    Text{EACCES, "Erişim reddedildi"},
    Text{ENOTDIR, "Bir klasör değil"},
    Text{EISDIR, "Bir klasör"},
    Text{EINVAL, "Geçersiz bağımsız değişken"},
    Text{ENFILE, "Sistemde çok fazla açık dosya var"},
    Text{EMFILE, "Çok fazla açık dosya var"},
    Text{ETXTBSY, "Metin dosyası meşgul"},
    Text{ENAMETOOLONG, "Dosya adı çok uzun"},
    Text{ELOOP, "Çok fazla sembolik bağlantı düzeyi var"},
    Text{ELIBBAD, "Paylaşılan kitaplık bozuk"},
};

// What we were doing, in words of their own.
struct Context {
    std::string_view en;
    std::string_view tr;
};

constexpr std::array kContexts{
    Context{"Could not create a pipe", "Kanal oluşturulamadı"},
    Context{"Could not configure a pipe", "Kanal ayarlanamadı"},
    Context{"Could not prepare a child process", "Alt süreç hazırlanamadı"},
    Context{"Could not wait for a child process", "Alt süreç beklenemedi"},
};

std::string translatedContext(std::string_view english) {
    // The program's name stays as it is.
    if (std::optional<std::string> launch = TransportErrorTexts::reframed(
            english, "Could not launch \"", "\"", "\"", "\" başlatılamadı"))
        return std::move(*launch);
    for (const Context& context : kContexts)
        if (english == context.en)
            return std::string(context.tr);
    return std::string(english);
}

} // namespace

std::string describe(int code, tarn::TarnLanguage language) {
    std::string english = tarn::posixErrorText(code);
    for (const Text& text : kTexts)
        if (text.code == code)
            return tarn::tarnText(english, text.tr, language);
    return english;
}

tarn::PlatformError localized(const tarn::PlatformError& error) {
    if (error.domain() != tarn::kPOSIXErrorDomain || error.code() < 0 || error.code() > 0xFFFF)
        return error;
    const int code = static_cast<int>(error.code());
    const std::string description = error.description();
    const std::string systemText = tarn::posixErrorText(code);
    if (!description.ends_with(systemText))
        return error;
    const tarn::TarnLanguage language = tarn::language::current();
    std::string_view context(description);
    context.remove_suffix(systemText.size());
    std::string shown;
    if (!context.empty()) {
        if (!context.ends_with(": "))
            return error;
        context.remove_suffix(2);
        shown = tarn::tarnText(context, translatedContext(context), language) + ": ";
    }
    shown += describe(code, language);
    return tarn::PlatformError(error.domain(), error.code(), shown);
}

} // namespace quiller::SystemErrorTexts
