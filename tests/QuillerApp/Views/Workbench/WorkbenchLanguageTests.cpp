// The workbench's short labels are English by definition: its tab titles,
// picker and field labels, kind labels and the filter's placeholder read the
// same whatever the interface language, while its sentences follow it.

#include "QuillerApp/Views/Shared/WrappedText.h"
#include "QuillerApp/Views/Workbench/WorkbenchTestSupport.h"
#include "TarnKit/Localization/TarnLanguage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gmock/gmock.h>
#include <set>
#include <string>
#include <vector>

namespace quiller {
namespace {

using testing::WorkbenchTest;

// Every text the screen holds for a person to read, shown or on a page not
// shown yet: labels, button titles, placeholders and picker items.
std::set<std::string> textsOf(const QWidget* root) {
    std::set<std::string> texts;
    const auto add = [&](const QString& text) {
        if (!text.isEmpty())
            texts.insert(text.toStdString());
    };
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            add(label->text());
        else if (const auto* wrapped = qobject_cast<const WrappedText*>(widget))
            add(wrapped->text());
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            add(button->text());
        else if (const auto* field = qobject_cast<const QLineEdit*>(widget))
            add(field->placeholderText());
        else if (const auto* editor = qobject_cast<const QPlainTextEdit*>(widget))
            add(editor->placeholderText());
        else if (const auto* box = qobject_cast<const QComboBox*>(widget))
            for (int item = 0; item < box->count(); ++item)
                add(box->itemText(item));
    }
    return texts;
}

class WorkbenchLanguageTest : public WorkbenchTest {
protected:
    // The screen as it is built in `shownIn`.
    std::set<std::string> textsIn(tarn::TarnLanguage shownIn) {
        vm().setLanguage(shownIn);
        endTurn();
        view = std::make_unique<APIClientWorkbenchView>(vm(), *bridge);
        view->resize(1280, 760);
        endTurn();
        return textsOf(view.get());
    }
};

TEST_F(WorkbenchLanguageTest, ShortLabelsReadTheSameInTurkishWhileSentencesAreTranslated) {
    const std::set<std::string> english = textsIn(tarn::TarnLanguage::en);
    const std::set<std::string> turkish = textsIn(tarn::TarnLanguage::tr);
    // English by definition: the editor's and the inspector's tab titles, the
    // key-value rows' placeholders, the auth picker's label and its kinds,
    // the assertion form's labels and kinds, the body kinds, the variables'
    // caption and the inspector's filter placeholder.
    const std::vector<std::string> fixed = {
        "Headers",
        "Params",
        "Auth",
        "Body",
        "Assertions",
        "Pretty",
        "Diff",
        "Code",
        "Key",
        "Value",
        "Expected",
        "$.data.id",
        "+",
        "No Auth",
        "Bearer Token",
        "Status ==",
        "JSONPath ==",
        "Raw Text",
        "Form URL",
        "GraphQL Variables (JSON)",
        "JSONPath filter (e.g. $.slideshow.author or $.json.app)"};
    for (const std::string& text : fixed) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(english.count(text)) << "the English screen does not show it";
        EXPECT_TRUE(turkish.count(text)) << "translated on the Turkish screen";
    }
    // The sentences do follow the language.
    for (const char* sentence : {"This request has no body payload.", "Introspect Schema"}) {
        EXPECT_TRUE(english.count(sentence)) << sentence;
        EXPECT_FALSE(turkish.count(sentence)) << sentence;
    }
}

} // namespace
} // namespace quiller
