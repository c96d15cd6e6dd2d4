// No English left on a Turkish screen: each picture of scripts/screenshots is
// drawn in English and then in Turkish, and every text the Turkish one shows
// (labels, buttons, placeholders, fields, list rows, combo box items, menu
// items, tooltips, window titles) is compared with the catalogue: the English
// and Turkish literals of every text the pictures asked for. A shown text that
// is the English side of a pair whose Turkish differs (or is missing) fails
// and is named with its widget. Texts that are the same in both languages
// ("JSON", "URL", the methods) never count.

#include "../pictures/PictureRegistry.h"
#include "TarnKit/Localization/TarnLanguagePreference.h"
#include "TarnKit/Localization/TarnLocalizationStore.h"
#include "TarnKit/Localization/TarnText.h"
#include "support/EnvironmentScope.h"
#include "support/TemporaryFolder.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace quiller {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The English texts whose Turkish differs, as the pictures asked for them.
class Catalogue {
public:
    static Catalogue& shared() {
        static Catalogue catalogue;
        return catalogue;
    }
    void add(std::string_view en, std::string_view tr) {
        if (en.empty() || en == tr)
            return;
        const std::lock_guard lock(m_lock);
        m_english.emplace(en);
    }
    bool isEnglishOnly(const std::string& text) const {
        const std::lock_guard lock(m_lock);
        return m_english.count(text) > 0;
    }

private:
    mutable std::mutex m_lock;
    std::set<std::string, std::less<>> m_english;
};

void recordLiterals(std::string_view en, std::string_view tr) {
    Catalogue::shared().add(en, tr);
}

struct ShownText {
    QString text;
    QString where;
};

QString describe(const QWidget* widget) {
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QStringLiteral(" \"") + widget->objectName() + QLatin1Char('"');
    return name;
}

// A menu item's text as shown: no mnemonic marker, no shortcut column.
QString shownActionText(const QAction* action) {
    QString text = action->text().section(QLatin1Char('\t'), 0, 0);
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text;
}

void addMenuTexts(const QMenu* menu, const QString& where, std::vector<ShownText>& texts) {
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        texts.push_back({shownActionText(action), where});
        texts.push_back({action->toolTip(), where});
        if (const QMenu* submenu = action->menu(); submenu && submenu != menu)
            addMenuTexts(submenu, where, texts);
    }
}

void addModelTexts(const QAbstractItemModel* model, const QModelIndex& parent, const QString& where,
                   std::vector<ShownText>& texts) {
    for (int row = 0; row < model->rowCount(parent); ++row)
        for (int column = 0; column < model->columnCount(parent); ++column) {
            const QModelIndex index = model->index(row, column, parent);
            texts.push_back({index.data(Qt::DisplayRole).toString(), where});
            texts.push_back({index.data(Qt::ToolTipRole).toString(), where});
            if (column == 0)
                addModelTexts(model, index, where, texts);
        }
}

// Every text a person can read in `root` and its visible descendants.
std::vector<ShownText> shownTexts(QWidget* root) {
    std::vector<ShownText> texts;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (widget != root && !widget->isVisibleTo(root))
            continue;
        const QString where = describe(widget);
        texts.push_back({widget->toolTip(), where});
        if (widget->isWindow())
            texts.push_back({widget->windowTitle(), where});
        if (const auto* label = qobject_cast<QLabel*>(widget)) {
            const bool rich =
                label->textFormat() == Qt::RichText ||
                (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
            texts.push_back({rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                  : label->text(),
                             where});
        } else if (const auto* button = qobject_cast<QAbstractButton*>(widget)) {
            texts.push_back({button->text(), where});
        } else if (const auto* field = qobject_cast<QLineEdit*>(widget)) {
            texts.push_back({field->text(), where});
            texts.push_back({field->placeholderText(), where});
        } else if (const auto* editor = qobject_cast<QPlainTextEdit*>(widget)) {
            texts.push_back({editor->toPlainText(), where});
            texts.push_back({editor->placeholderText(), where});
        } else if (const auto* richEditor = qobject_cast<QTextEdit*>(widget)) {
            texts.push_back({richEditor->toPlainText(), where});
            texts.push_back({richEditor->placeholderText(), where});
        } else if (const auto* box = qobject_cast<QComboBox*>(widget)) {
            for (int item = 0; item < box->count(); ++item)
                texts.push_back({box->itemText(item), where});
        } else if (const auto* group = qobject_cast<QGroupBox*>(widget)) {
            texts.push_back({group->title(), where});
        } else if (const auto* menu = qobject_cast<QMenu*>(widget)) {
            addMenuTexts(menu, where, texts);
        } else if (const auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            // A combo box's list is walked with its box.
            if (view->model() && !qobject_cast<QComboBox*>(view->parentWidget()))
                addModelTexts(view->model(), view->rootIndex(), where, texts);
        }
    }
    return texts;
}

// "Send" shown by QPushButton "sendButton", for each English text of the
// catalogue that `root` shows.
std::vector<std::string> englishTextsShown(QWidget* root) {
    std::vector<std::string> found;
    for (const ShownText& shown : shownTexts(root)) {
        const QString text = shown.text.trimmed();
        if (text.isEmpty())
            continue;
        if (Catalogue::shared().isEnglishOnly(text.toStdString()))
            found.push_back("\"" + text.toStdString() + "\" shown by " + shown.where.toStdString());
    }
    return found;
}

class TurkishTexts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tarn::TarnLocalizationStore::observeLiterals(&recordLiterals);
        // The language preference is stored: keep it out of the user's folders.
        home = std::make_unique<tarn::testing::TemporaryFolder>("quiller-turkish-texts");
        environment = std::make_unique<tarn::testing::EnvironmentScope>();
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment->set(variable, (home->path() / variable).string());
    }
    static void TearDownTestSuite() {
        tarn::TarnLocalizationStore::observeLiterals(nullptr);
        tarn::language::setCurrent(tarn::TarnLanguage::en);
        environment.reset();
        home.reset();
    }

    static inline std::unique_ptr<tarn::testing::TemporaryFolder> home;
    static inline std::unique_ptr<tarn::testing::EnvironmentScope> environment;
};

// The sweep itself: a text asked for in Turkish but shown in English is found
// wherever it hides; a text that is the same in both languages, or one that
// is translated, is not.
TEST_F(TurkishTexts, TheSweepFindsEnglishLeftOnATurkishScreen) {
    const std::string send = tarn::tarnText("Send", "Gönder", tarn::TarnLanguage::tr);
    tarn::tarnText("JSON", "JSON", tarn::TarnLanguage::tr);
    tarn::tarnText("Clear Filter", "", tarn::TarnLanguage::tr);
    tarn::tarnText("Copy cURL", "cURL Kopyala", tarn::TarnLanguage::tr);
    tarn::tarnText("Search", "Ara", tarn::TarnLanguage::tr);
    tarn::tarnText("Rename", "Yeniden Adlandır", tarn::TarnLanguage::tr);

    QWidget screen;
    auto* layout = new QVBoxLayout(&screen);
    auto* translated = new QLabel(QString::fromStdString(send), &screen);
    auto* same = new QLabel(QStringLiteral("JSON"), &screen);
    layout->addWidget(translated);
    layout->addWidget(same);
    auto* field = new QLineEdit(&screen);
    field->setObjectName(QStringLiteral("filter"));
    field->setPlaceholderText(QStringLiteral("Search"));
    layout->addWidget(field);
    auto* box = new QComboBox(&screen);
    box->addItems({QStringLiteral("GET"), QStringLiteral("Clear Filter")});
    layout->addWidget(box);
    same->setToolTip(QStringLiteral("Copy cURL"));
    auto* hidden = new QLabel(QStringLiteral("Send"), &screen);
    hidden->hide();
    QMenu menu;
    menu.addAction(QStringLiteral("&Rename\tCtrl+R"));

    EXPECT_THAT(englishTextsShown(&screen),
                ElementsAre(HasSubstr("\"Copy cURL\" shown by QLabel"),
                            HasSubstr("\"Search\" shown by QLineEdit \"filter\""),
                            HasSubstr("\"Clear Filter\" shown by QComboBox")));
    EXPECT_THAT(englishTextsShown(&menu), ElementsAre(HasSubstr("\"Rename\" shown by QMenu")));
}

struct PictureName {
    std::string name;
};

void PrintTo(const PictureName& picture, std::ostream* out) {
    *out << picture.name;
}

class TurkishPictures : public TurkishTexts, public ::testing::WithParamInterface<PictureName> {};

std::unique_ptr<QWidget> rendered(const pictures::Picture& picture,
                                  pictures::PictureContext& context) {
    tarn::language::setCurrent(context.language);
    std::unique_ptr<QWidget> widget = picture.render(context);
    if (widget && (widget->size() == QSize(640, 480) || widget->size().isEmpty()))
        widget->resize(widget->sizeHint().expandedTo(QSize(16, 16)));
    return widget;
}

TEST_P(TurkishPictures, ShowNoEnglishTextOfTheCatalogue) {
    const pictures::Picture* picture = nullptr;
    for (const pictures::Picture& entry : pictures::registeredPictures())
        if (entry.name == GetParam().name)
            picture = &entry;
    ASSERT_NE(picture, nullptr);
    {
        // The English picture first: it asks for the same texts, so a text
        // that the Turkish one shows without asking is known too.
        pictures::PictureContext english(tarn::TarnLanguage::en);
        ASSERT_NE(rendered(*picture, english), nullptr);
    }
    pictures::PictureContext turkish(tarn::TarnLanguage::tr);
    const std::unique_ptr<QWidget> widget = rendered(*picture, turkish);
    ASSERT_NE(widget, nullptr);
    EXPECT_THAT(englishTextsShown(widget.get()), IsEmpty());
}

// The pictures drawn in the language they are asked for; those named after
// another language ("sheets/feedback-receipt-arabic") show that language in
// both runs.
std::vector<PictureName> everyPicture() {
    std::vector<PictureName> names;
    for (const pictures::Picture& picture : pictures::registeredPictures())
        if (!picture.name.ends_with("-arabic"))
            names.push_back({picture.name});
    return names;
}

INSTANTIATE_TEST_SUITE_P(Pictures, TurkishPictures, ::testing::ValuesIn(everyPicture()),
                         [](const ::testing::TestParamInfo<PictureName>& param) {
                             return pictures::testNameOf(param.param.name);
                         });

} // namespace
} // namespace quiller
