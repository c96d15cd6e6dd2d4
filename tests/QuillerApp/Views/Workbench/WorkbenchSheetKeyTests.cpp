// The cURL sheet from the keyboard alone: what a person without a pointer
// presses to leave the command, to import it and to cancel.

#include "QuillerApp/Views/Workbench/WorkbenchTestSupport.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <string>
#include <utility>
#include <vector>

namespace quiller {
namespace {

using testing::WorkbenchTest;

// Tab leaves the command for Cancel and Import and never types a tab into
// it; Ctrl+Return imports from anywhere in the sheet, and Return or Space
// presses the focused button.
TEST_F(WorkbenchTest, TheCurlSheetIsUsableFromTheKeyboardAlone) {
    using Keys = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;
    constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
    struct Case {
        const char* what;
        Keys keys;
        bool imports;
    };
    const std::vector<Case> cases = {
        {"Ctrl+Return in the command", {{Qt::Key_Return, Qt::ControlModifier}}, true},
        {"Ctrl+Enter on the keypad",
         {{Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier}},
         true},
        {"Ctrl+Return on Cancel",
         {{Qt::Key_Tab, none}, {Qt::Key_Return, Qt::ControlModifier}},
         true},
        {"Return on Import",
         {{Qt::Key_Tab, none}, {Qt::Key_Tab, none}, {Qt::Key_Return, none}},
         true},
        {"Space on Import",
         {{Qt::Key_Tab, none}, {Qt::Key_Tab, none}, {Qt::Key_Space, none}},
         true},
        {"Return on Cancel, reached back with Shift+Tab",
         {{Qt::Key_Tab, none},
          {Qt::Key_Tab, none},
          {Qt::Key_Backtab, Qt::ShiftModifier},
          {Qt::Key_Return, none}},
         false},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string url = "https://example.test/items/" + std::to_string(++number);
        const std::string command = "curl " + url + " -H 'Accept: */*'";
        click("curlButton");
        auto* sheet = find<QWidget>("curlImportSheet");
        auto* draft = find<QPlainTextEdit>("curlDraftEditor");
        tarn::testing::activateWindowOf(draft);
        ASSERT_EQ(QApplication::focusWidget(), draft);
        // Replaces the draft left from before, which opens selected.
        tarn::testing::typeInFocusedWindow(QString::fromStdString(command));
        const std::size_t requests = vm().collections().front().requests.size();

        for (const auto& [key, modifiers] : c.keys) {
            tarn::testing::sendKeyToFocusedWindow(key, modifiers);
            endTurn();
        }
        finishBackgroundWork();

        EXPECT_FALSE(sheet->isVisible());
        EXPECT_FALSE(view->uiState().showCurlImporter);
        EXPECT_EQ(view->uiState().curlDraft, command);
        EXPECT_EQ(draft->toPlainText().toStdString(), command);
        if (c.imports) {
            EXPECT_EQ(vm().collections().front().requests.size(), requests + 1);
            EXPECT_EQ(active().url, url);
        } else {
            EXPECT_EQ(vm().collections().front().requests.size(), requests);
        }
        if (sheet->isVisible())
            tarn::testing::pressKeyInFocusedWindow(Qt::Key_Escape);
        endTurn();
        // The window manager gives the focus back to the studio window when
        // the sheet closes; the offscreen platform keeps it on the hidden
        // sheet, where the next opening could not take it.
        tarn::testing::activateWindowOf(view.get());
    }
}

} // namespace
} // namespace quiller
