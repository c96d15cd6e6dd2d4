#include "TarnKit/Localization/TarnLanguagePreference.h"
#include "TarnKit/Platform/NotificationCenter.h"
#include "TarnKit/PlatformQt/QtStandardTexts.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace tarn {
namespace {

QString lookIn() {
    return QCoreApplication::translate("QFileDialog", "Look in:");
}

// Qt's own panels follow the interface language, as it changes, in every
// language for which Qt ships its texts (with a region or a script too).
TEST(QtStandardTexts, QtsOwnTextsFollowTheInterfaceLanguage) {
    QtStandardTexts texts(TarnLanguage::tr, nullptr);
    EXPECT_TRUE(texts.isTranslated());
    EXPECT_NE(lookIn(), QStringLiteral("Look in:"));
    const QString turkish = lookIn();

    for (const TarnLanguage language :
         {TarnLanguage::zhHant, TarnLanguage::ptBR, TarnLanguage::ko}) {
        NotificationCenter::defaultCenter().post(TarnLanguagePreference::languageDidChangeName(),
                                                 language);
        QCoreApplication::processEvents();
        EXPECT_TRUE(texts.isTranslated()) << rawValue(language);
        EXPECT_NE(lookIn(), QStringLiteral("Look in:")) << rawValue(language);
        EXPECT_NE(lookIn(), turkish) << rawValue(language);
    }

    NotificationCenter::defaultCenter().post(TarnLanguagePreference::languageDidChangeName(),
                                             TarnLanguage::en);
    QCoreApplication::processEvents();
    EXPECT_FALSE(texts.isTranslated());
    EXPECT_EQ(lookIn(), QStringLiteral("Look in:"));
}

} // namespace
} // namespace tarn
