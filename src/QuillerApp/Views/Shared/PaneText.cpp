#include "QuillerApp/Views/Shared/PaneText.h"

#include "TarnKit/PlatformQt/QtConversions.h"

namespace quiller {

QString withShortLines(std::string_view text, qsizetype longestLine) {
    const QString whole = tarn::qt::toQString(text);
    // Filled only from the first break on: most texts have none.
    QString shown;
    bool broken = false;
    qsizetype run = 0;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        const QChar character = whole[i];
        if (character == u'\n') {
            run = 0;
        } else {
            // Never between the halves of a surrogate pair.
            if (run >= longestLine && !character.isLowSurrogate()) {
                if (!broken) {
                    shown.reserve(whole.size() + whole.size() / longestLine + 1);
                    shown = whole.left(i);
                    broken = true;
                }
                shown += u'\n';
                run = 0;
            }
            ++run;
        }
        if (broken)
            shown += character;
    }
    return broken ? shown : whole;
}

} // namespace quiller
