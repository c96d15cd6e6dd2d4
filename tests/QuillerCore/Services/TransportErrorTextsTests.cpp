#include "QuillerCore/Services/TransportErrorTexts.h"
#include "TarnKit/Net/HTTPTransfer.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using quiller::TransportErrorTexts::localized;
using tarn::TarnLanguage;

TEST(TransportErrorTexts, KnownTextsReadInTheLanguageAndDetailsStayAsTheyAre) {
    const struct {
        std::string english;
        std::string turkish;
    } cases[] = {
        {"Could not connect to the server.", "Sunucuya bağlanılamadı."},
        {"The network connection was lost.", "Ağ bağlantısı kesildi."},
        {"The operation couldn’t be completed. (Failed sending data to the peer)",
         "İşlem tamamlanamadı. (Failed sending data to the peer)"},
        {"The certificate for this server is invalid: certificate has expired.",
         "Bu sunucunun sertifikası geçersiz: certificate has expired."},
        {"The server refused the WebSocket connection (HTTP 403).",
         "Sunucu WebSocket bağlantısını reddetti (HTTP 403)."},
        // Not a transport text: passed on as it is.
        {"GraphQL introspection failed with HTTP 500.",
         "GraphQL introspection failed with HTTP 500."},
        // The frame alone, without a detail, is no known text.
        {"The operation couldn’t be completed. ()", "The operation couldn’t be completed. ()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(localized(c.english, TarnLanguage::tr), c.turkish);
        EXPECT_EQ(localized(c.english, TarnLanguage::en), c.english);
    }
}

TEST(TransportErrorTexts, OnlyURLErrorsAreTranslated) {
    const tarn::PlatformError other("Quiller", 1001, "Could not connect to the server.");
    EXPECT_EQ(localized(other).description(), "Could not connect to the server.");
    const tarn::PlatformError transport(tarn::kURLErrorDomain, -1004,
                                        "Could not connect to the server.");
    const tarn::PlatformError shown = localized(transport);
    EXPECT_EQ(shown.domain(), tarn::kURLErrorDomain);
    EXPECT_EQ(shown.code(), -1004);
}

} // namespace
