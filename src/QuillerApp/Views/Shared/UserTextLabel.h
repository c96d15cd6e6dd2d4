#pragma once

// A label of a text that a user or a server gave: a URL, a token, a value, a
// path, a title. However long it is, and with no blank in it, it asks its
// window for no more width than a few characters, so the controls beside it
// keep their place. It either wraps, on as many lines as its width needs,
// between words where it can and inside a word where it must; or it keeps one
// line, ends it with "…" where the width cuts it, and gives the whole text in
// its tooltip and through Copy in its context menu.
//
// Threads: the GUI thread.

#include "TarnKit/Localization/TarnLanguage.h"

#include <QLabel>

namespace quiller {

class UserTextLabel final : public QLabel {
    Q_OBJECT
public:
    enum class Fit { wraps, elides };

    // Plain text in `font` and `colour`.
    UserTextLabel(Fit fit, const QFont& font, const QColor& colour, QWidget* parent = nullptr);

    Fit fit() const { return m_fit; }
    // Whether the line shown cuts the text (an eliding label only).
    bool isElided() const;
    // The language of the context menu's Copy.
    void setLanguage(tarn::TarnLanguage language) { m_language = language; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_fit == Fit::wraps; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The text on one line: line breaks read as blanks.
    QString oneLine() const;

    Fit m_fit;
    tarn::TarnLanguage m_language = tarn::TarnLanguage::en;
};

} // namespace quiller
