#include "QuillerApp/Views/Runner/CollectionImportSheet.h"
#include "QuillerApp/Views/Runner/RunnerPresentation.h"
#include "QuillerApp/Views/Runner/RunnerViewTest.h"
#include "QuillerApp/Views/Shared/ImportSheetParts.h"
#include "QuillerApp/Views/Shared/PiecedTextEdit.h"
#include "TarnKit/PlatformQt/QtConversions.h"
#include "support/PointerInput.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace quiller {
namespace {

// The sheet opens with its sample selected in the focused editor: a pasted
// document (a plain Ctrl+V) or a keystroke replaces it instead of joining it.
TEST_F(RunnerViewTest, ImportSheetOpensWithItsDraftSelectedSoAPasteReplacesIt) {
    const QString document = QStringLiteral(
        R"({"openapi":"3.0.0","info":{"title":"Pasted"},"paths":{"/items":{"get":{}}}})");
    QGuiApplication::clipboard()->setText(document);
    click(child<QAbstractButton>("importSpecButton"));
    CollectionImportSheet* sheet = view->collectionImportSheet();
    ASSERT_NE(sheet, nullptr);
    tarn::testing::activateWindowOf(sheet->editor());
    ASSERT_EQ(QApplication::focusWidget(), sheet->editor());

    tarn::testing::pressKeyInFocusedWindow(Qt::Key_V, Qt::ControlModifier);
    endTurn();
    EXPECT_EQ(sheet->editor()->toPlainText(), document);
    EXPECT_EQ(view->importDraft(), document.toStdString());
    const std::size_t collectionsBefore = vm().collections().size();
    click(sheet->findChild<QAbstractButton*>(QStringLiteral("collectionImportConfirm")));
    finishJobs();
    ASSERT_EQ(vm().collections().size(), collectionsBefore + 1);
    EXPECT_TRUE(std::any_of(vm().collections().begin(), vm().collections().end(),
                            [](const auto& collection) { return collection.name == "Pasted"; }));

    // Opened again: the draft left from before is selected as well.
    click(child<QAbstractButton>("importSpecButton"));
    sheet = view->collectionImportSheet();
    ASSERT_NE(sheet, nullptr);
    tarn::testing::activateWindowOf(sheet->editor());
    tarn::testing::typeInFocusedWindow("x");
    endTurn();
    EXPECT_EQ(view->importDraft(), "x");
}

// From the keyboard alone: Tab leaves the document for Cancel and never
// types a tab into it, Return on the focused Cancel closes the sheet, and
// Ctrl+Return imports from the document itself.
TEST_F(RunnerViewTest, ImportSheetIsUsableFromTheKeyboardAlone) {
    const std::string document =
        R"({"openapi":"3.0.0","info":{"title":"Typed"},"paths":{"/items":{"get":{}}}})";
    click(child<QAbstractButton>("importSpecButton"));
    CollectionImportSheet* sheet = view->collectionImportSheet();
    ASSERT_NE(sheet, nullptr);
    tarn::testing::activateWindowOf(sheet->editor());
    tarn::testing::typeInFocusedWindow(document.c_str());
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(),
              sheet->findChild<QAbstractButton*>(QStringLiteral("collectionImportCancel")));
    EXPECT_EQ(view->importDraft(), document);
    const std::size_t collectionsBefore = vm().collections().size();
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_Return);
    endTurn();
    EXPECT_FALSE(view->isShowingSpecImporter());
    EXPECT_EQ(vm().collections().size(), collectionsBefore);

    click(child<QAbstractButton>("importSpecButton"));
    sheet = view->collectionImportSheet();
    ASSERT_NE(sheet, nullptr);
    tarn::testing::activateWindowOf(sheet->editor());
    ASSERT_EQ(QApplication::focusWidget(), sheet->editor());
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_Return, Qt::ControlModifier);
    finishJobs();
    EXPECT_FALSE(view->isShowingSpecImporter());
    ASSERT_EQ(vm().collections().size(), collectionsBefore + 1);
    EXPECT_TRUE(std::any_of(vm().collections().begin(), vm().collections().end(),
                            [](const auto& collection) { return collection.name == "Typed"; }));
    EXPECT_EQ(view->importDraft(), document);
}

TEST_F(RunnerViewTest, ImportSheetKeepsTheDraftAcrossCancelAndImport) {
    EXPECT_EQ(view->importDraft(), RunnerPresentation::sampleOpenAPIDocument());
    click(child<QAbstractButton>("importSpecButton"));
    ASSERT_TRUE(view->isShowingSpecImporter());
    CollectionImportSheet* sheet = view->collectionImportSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(tarn::qt::toStdString(sheet->editor()->toPlainText()),
              RunnerPresentation::sampleOpenAPIDocument());

    sheet->editor()->setFocus();
    sheet->editor()->moveCursor(QTextCursor::End);
    tarn::testing::focusInWindow(sheet->editor());
    tarn::testing::typeInFocusedWindow(" ");
    tarn::testing::focusInWindow(sheet->editor());
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_Backspace);
    tarn::testing::focusInWindow(sheet->editor());
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_Backspace);
    const std::string edited =
        std::string(RunnerPresentation::sampleOpenAPIDocument())
            .substr(0, RunnerPresentation::sampleOpenAPIDocument().size() - 1);
    EXPECT_EQ(view->importDraft(), edited);

    tarn::testing::focusInWindow(sheet->editor());
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_Escape);
    endTurn();
    EXPECT_FALSE(view->isShowingSpecImporter());
    EXPECT_EQ(view->collectionImportSheet(), nullptr);

    click(child<QAbstractButton>("importSpecButton"));
    sheet = view->collectionImportSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(tarn::qt::toStdString(sheet->editor()->toPlainText()), edited);

    // Put the brace back and import: a new collection, the sheet closes, and
    // the draft stays as the user left it.
    sheet->editor()->moveCursor(QTextCursor::End);
    tarn::testing::focusInWindow(sheet->editor());
    tarn::testing::typeInFocusedWindow("}");
    const std::size_t collectionsBefore = vm().collections().size();
    click(sheet->findChild<QAbstractButton*>(QStringLiteral("collectionImportConfirm")));
    finishJobs();
    EXPECT_EQ(vm().collections().size(), collectionsBefore + 1);
    EXPECT_FALSE(view->isShowingSpecImporter());
    EXPECT_EQ(view->importDraft(), RunnerPresentation::sampleOpenAPIDocument());

    // A document that is neither OpenAPI nor Postman still closes the sheet; the
    // toast reports the failure.
    click(child<QAbstractButton>("importSpecButton"));
    sheet = view->collectionImportSheet();
    sheet->editor()->selectAll();
    tarn::testing::focusInWindow(sheet->editor());
    tarn::testing::typeInFocusedWindow("nope");
    click(sheet->findChild<QAbstractButton*>(QStringLiteral("collectionImportConfirm")));
    finishJobs();
    EXPECT_FALSE(view->isShowingSpecImporter());
    EXPECT_TRUE(vm().toastIsError());
    EXPECT_EQ(vm().collections().size(), collectionsBefore + 1);
    EXPECT_EQ(view->importDraft(), "nope");
}

// A document of megabytes takes the parser seconds: Import returns to the
// event loop before anything is applied, the sheet stays and answers with its
// button reading Stop, and the collection lands when the parse is done,
// closing the sheet. Cancel while it runs closes the sheet and lands nothing.
TEST_F(RunnerViewTest, ALargeImportLeavesTheWindowAnsweringAndGoesWithItsSheet) {
    std::string document = R"({"openapi":"3.0.0","info":{"title":"Large"},"paths":{)";
    constexpr int paths = 20'000;
    for (int i = 0; i < paths; ++i)
        document += (i == 0 ? "\"/items/" : ",\"/items/") + std::to_string(i) +
                    R"(":{"get":{"summary":"one item of a long list"}})";
    document += "}}";
    QGuiApplication::clipboard()->setText(QString::fromStdString(document));
    const std::size_t before = vm().collections().size();
    for (const bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "imported");
        vm().setToastMessage(std::nullopt);
        click(child<QAbstractButton>("importSpecButton"));
        CollectionImportSheet* sheet = view->collectionImportSheet();
        ASSERT_NE(sheet, nullptr);
        tarn::testing::activateWindowOf(sheet->editor());
        tarn::testing::pressKeyInFocusedWindow(Qt::Key_V, Qt::ControlModifier);
        endTurn();
        ASSERT_EQ(view->importDraft(), document);

        auto* confirm =
            sheet->findChild<QAbstractButton*>(QStringLiteral("collectionImportConfirm"));
        click(confirm);
        ASSERT_EQ(vm().collections().size(), before) << "nothing is parsed on the window's thread";
        ASSERT_TRUE(view->isShowingSpecImporter());
        EXPECT_TRUE(confirm->property("busy").toBool());
        EXPECT_EQ(confirm->text(), QStringLiteral("Stop"));
        if (cancelled) {
            click(sheet->findChild<QAbstractButton*>(QStringLiteral("collectionImportCancel")));
            EXPECT_FALSE(view->isShowingSpecImporter());
        }
        finishJobs();
        EXPECT_FALSE(view->isShowingSpecImporter());
        if (cancelled) {
            EXPECT_EQ(vm().collections().size(), before);
            EXPECT_FALSE(vm().toastMessage());
            continue;
        }
        ASSERT_EQ(vm().collections().size(), before + 1);
        EXPECT_EQ(vm().collections().front().name, "Large");
        EXPECT_EQ(vm().collections().front().requests.size(), std::size_t{paths});
        EXPECT_EQ(vm().toastMessage(), "Imported 'Large' (20000 endpoints).");
    }
}

// A document too large to convert on every edit reaches the screen's draft
// byte for byte however the sheet closes: while its paste is still being
// laid in (Cancel, Import), or after edits at both of its ends, which begin
// the conversion anew or carry on with it (Escape). The sheet opened again
// shows it, and Import reads it whole.
TEST_F(RunnerViewTest, ALargeDraftIsKeptWholeHoweverTheSheetCloses) {
    // Pairs of surrogates throughout, and one across the place where the
    // first slice of 32 Ki code units would end.
    const std::string head =
        R"({"openapi":"3.0.0","info":{"title":"Large"},"paths":{"/items":{"get":{}}},"x":")";
    std::string document = head + std::string(32 * 1024 - 1 - head.size(), 'a') + "\U0001F680";
    while (document.size() < 3 * std::size_t{ImportSheetParts::eagerDraftLength} / 2)
        document += "caf\u00E9 \U0001F600 \u0131\u011F ";
    document += "\"}";
    const QString pasted = QString::fromStdString(document);
    ASSERT_GT(pasted.size(), ImportSheetParts::eagerDraftLength);
    ASSERT_TRUE(pasted[32 * 1024 - 1].isHighSurrogate());
    QGuiApplication::clipboard()->setText(pasted);

    const struct {
        const char* what;
        bool laidIn;
        std::function<void(CollectionImportSheet*)> close;
        bool imports;
    } cases[] = {
        {"Cancel during the paste", false,
         [&](CollectionImportSheet* sheet) {
             click(sheet->findChild<QAbstractButton*>(QStringLiteral("collectionImportCancel")));
         },
         false},
        {"Import during the paste", false,
         [&](CollectionImportSheet* sheet) {
             click(sheet->findChild<QAbstractButton*>(QStringLiteral("collectionImportConfirm")));
         },
         true},
        {"Escape after edits", true,
         [&](CollectionImportSheet* sheet) {
             tarn::testing::focusInWindow(sheet->editor());
             tarn::testing::pressKeyInFocusedWindow(Qt::Key_Escape);
             endTurn();
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vm().setCollections({});
        click(child<QAbstractButton>("importSpecButton"));
        CollectionImportSheet* sheet = view->collectionImportSheet();
        ASSERT_NE(sheet, nullptr);
        auto* editor = static_cast<PiecedTextEdit*>(sheet->editor());
        tarn::testing::activateWindowOf(editor);
        tarn::testing::pressKeyInFocusedWindow(Qt::Key_A, Qt::ControlModifier);
        tarn::testing::pressKeyInFocusedWindow(Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(editor->isPasting());
        std::string expected = document;
        if (c.laidIn) {
            while (editor->isPasting())
                endTurn();
            // JSON still: blanks around the document. The first edit starts
            // a conversion that the second overtakes at the start.
            tarn::testing::pressKeyInFocusedWindow(Qt::Key_End, Qt::ControlModifier);
            tarn::testing::typeInFocusedWindow(" ");
            endTurn();
            tarn::testing::pressKeyInFocusedWindow(Qt::Key_Home, Qt::ControlModifier);
            tarn::testing::typeInFocusedWindow(" ");
            expected = " " + document + " ";
        }
        c.close(sheet);
        if (c.imports)
            finishJobs();
        ASSERT_FALSE(view->isShowingSpecImporter());
        ASSERT_TRUE(view->importDraft() == expected);
        if (c.imports) {
            ASSERT_EQ(vm().collections().size(), std::size_t{1});
            EXPECT_EQ(vm().collections().front().name, "Large");
        }

        if (!c.laidIn)
            continue;
        click(child<QAbstractButton>("importSpecButton"));
        sheet = view->collectionImportSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(tarn::qt::toStdString(static_cast<PiecedTextEdit*>(sheet->editor())->text()) ==
                    expected);
        click(sheet->findChild<QAbstractButton*>(QStringLiteral("collectionImportCancel")));
        ASSERT_TRUE(view->importDraft() == expected);
    }
}

} // namespace
} // namespace quiller
