#include "TarnKit/PlatformQt/QtStandardTexts.h"

#include "TarnKit/Localization/TarnLanguagePreference.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <any>

namespace tarn {

QtStandardTexts::QtStandardTexts(TarnLanguage language, QObject* parent) : QObject(parent) {
    follow(language);
    QPointer<QtStandardTexts> self(this);
    m_observer = NotificationCenter::defaultCenter().addObserver(
        TarnLanguagePreference::languageDidChangeName(), [self](const Notification& notification) {
            const auto* announced = std::any_cast<TarnLanguage>(&notification.object);
            if (!announced)
                return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, chosen = *announced] {
                    if (self)
                        self->follow(chosen);
                },
                Qt::QueuedConnection);
        });
}

QtStandardTexts::~QtStandardTexts() {
    NotificationCenter::defaultCenter().removeObserver(m_observer);
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator);
}

void QtStandardTexts::follow(TarnLanguage language) {
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator);
        delete m_translator;
        m_translator = nullptr;
    }
    if (language == TarnLanguage::en)
        return;
    // QLocale finds the file by the language's region and script too:
    // "zh-Hant" reads qtbase_zh_TW, "pt-BR" qtbase_pt_BR.
    const std::string_view code = rawValue(language);
    auto* translator = new QTranslator(this);
    if (!translator->load(
            QLocale(QString::fromLatin1(code.data(), static_cast<qsizetype>(code.size()))),
            QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    m_translator = translator;
}

} // namespace tarn
