#pragma once

// The sheet that imports an OpenAPI 3.0 or Postman v2.1 document: a title, an
// editor for the document's text and the Cancel and Import Collection
// buttons. It shows the draft it is given and reports edits and the two
// buttons; its owner keeps the draft and closes it. The draft of a large
// document is reported a few turns after an edit (see ImportSheetParts), and
// at once before the sheet imports or asks to close, or when its owner asks. While the import it
// started runs, the import button reads Stop and stops it; Cancel, Escape
// and the sheet's end stop it too, so that nothing lands once it is gone.
//
// Threads: the GUI thread.

#include "QuillerApp/Views/Shared/ImportSheetParts.h"
#include "QuillerApp/Views/Shared/PiecedTextEdit.h"
#include "TarnKit/Concurrency/Executors.h"
#include "TarnKit/Localization/TarnLanguage.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

namespace quiller {

class BusyButton;

class CollectionImportSheet final : public QDialog {
    Q_OBJECT
public:
    struct Actions {
        // The draft, as typed, after the user's edits.
        std::function<void(std::string)> draftEdited;
        // Cancel, Escape or closing the window.
        std::function<void()> cancel;
        // Starts the import; the handle stops it.
        std::function<tarn::BackgroundTask()> import;
    };

    // `draft` is shared, never changed, while the editor takes it in.
    CollectionImportSheet(std::shared_ptr<const std::string> draft, tarn::TarnLanguage language,
                          Actions actions, QWidget* parent);
    ~CollectionImportSheet() override;

    // Opens the sheet with the draft selected in its focused editor.
    void present();
    void setLanguage(tarn::TarnLanguage language);
    QPlainTextEdit* editor() const { return m_parts.editor; }
    bool isImporting() const;
    // Reports the draft now where its last edits are still being converted.
    void writePendingDraft() const { m_parts.writePendingDraft(); }

protected:
    void reject() override;

private:
    void stopImport();

    Actions m_actions;
    ImportSheetParts m_parts;
    std::unique_ptr<BusyButton> m_confirm;
    tarn::BackgroundTask m_import;
};

} // namespace quiller
