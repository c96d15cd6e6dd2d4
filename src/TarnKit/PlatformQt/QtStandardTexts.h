#pragma once

// Qt's own texts (a file panel's "Look in:", a message box's "OK") in the
// suite's interface language, from the translations that come with Qt, and
// again after every change of the language; English where Qt has none.
//
// Threads: made and destroyed on the GUI thread; language changes announced
// on any thread are carried to it.

#include "TarnKit/Localization/TarnLanguage.h"
#include "TarnKit/Platform/NotificationCenter.h"

#include <QObject>

class QTranslator;

namespace tarn {

class QtStandardTexts final : public QObject {
public:
    // Follows the language announced on the default notification centre,
    // starting with `language`.
    QtStandardTexts(TarnLanguage language, QObject* parent);
    ~QtStandardTexts() override;

    // Whether Qt's texts come in `language` now (false for English, whose
    // texts need none).
    bool isTranslated() const { return m_translator != nullptr; }

private:
    void follow(TarnLanguage language);

    QTranslator* m_translator = nullptr;
    NotificationCenter::ObserverToken m_observer{};
};

} // namespace tarn
