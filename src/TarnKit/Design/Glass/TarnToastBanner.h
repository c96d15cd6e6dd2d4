#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

namespace tarn {

// The capsule that shows a transient success or error message. It shows the
// message verbatim, whatever its length; when and how long it shows belongs
// to its owner. A dismissable banner (a notice that stays until the person
// closes it) wraps its text and ends in a close button, which stays within
// the banner however narrow it is made. Main thread.
class TarnToastBanner : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString message READ message)
    Q_PROPERTY(bool isError READ isError)
    Q_PROPERTY(QString symbolName READ symbolName)
    Q_PROPERTY(QColor symbolColor READ symbolColor)
    Q_PROPERTY(bool isDismissable READ isDismissable)
public:
    // What the message reports: something done, or something that went wrong.
    enum class Tone { info, error };

    TarnToastBanner(const QString& message, Tone tone, QWidget* parent = nullptr,
                    bool dismissable = false);

    bool isDismissable() const { return m_dismissable; }

    QString message() const { return m_message; }
    Tone tone() const { return m_tone; }
    bool isError() const { return m_tone == Tone::error; }
    // "exclamationmark.triangle.fill" in the warning colour for an error,
    // else "checkmark.circle.fill" in the success colour.
    QString symbolName() const;
    QColor symbolColor() const;

signals:
    // The person pressed the close button of a dismissable banner.
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_message;
    Tone m_tone;
    bool m_dismissable;
};

} // namespace tarn
