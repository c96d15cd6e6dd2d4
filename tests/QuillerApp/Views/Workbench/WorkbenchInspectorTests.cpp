// The response inspector and the numbers of its summary row.

#include "QuillerApp/Views/Shared/PaneText.h"
#include "QuillerApp/Views/Shared/ResponseSummaryText.h"
#include "QuillerApp/Views/Shared/WrappedText.h"
#include "QuillerApp/Views/Workbench/ResponseInspectorPane.h"
#include "QuillerApp/Views/Workbench/ResponseSummaryView.h"
#include "QuillerApp/Views/Workbench/WorkbenchTestSupport.h"
#include "QuillerCore/Engine/JSONInspectorEngine.h"
#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/Design/Glass/TarnGlassButtons.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/Utilities/TarnGlassTokens.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace quiller {
namespace {

using testing::WorkbenchTest;
namespace summary = ResponseSummaryText;

TEST(ResponseSummaryTextTest, RoundsTheTotalAndCutsThePhasesAsTheSummaryShowsThem) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        TimingWaterfall timing;
        const char* total;
        bool phaseLine;
        const char* phases;
    };
    const Case cases[] = {
        {{.ttfbMs = 80, .totalMs = 12.5}, "13 ms", false, "DNS 0 \u00B7 TLS 0 \u00B7 TTFB 80"},
        {{.dnsMs = 0.4, .totalMs = 12.4}, "12 ms", true, "DNS 0 \u00B7 TLS 0 \u00B7 TTFB 0"},
        {{.dnsMs = 9.9, .tlsMs = 36.99, .ttfbMs = 212.7, .totalMs = 0.5},
         "1 ms",
         true,
         "DNS 9 \u00B7 TLS 36 \u00B7 TTFB 212"},
        {{.tlsMs = 1, .totalMs = -0.5}, "-1 ms", true, "DNS 0 \u00B7 TLS 1 \u00B7 TTFB 0"},
        {{.dnsMs = nan, .tlsMs = nan, .ttfbMs = inf, .totalMs = nan},
         "0 ms",
         false,
         "DNS 0 \u00B7 TLS 0 \u00B7 TTFB 0"},
        {{.dnsMs = inf, .totalMs = -inf}, "0 ms", true, "DNS 0 \u00B7 TLS 0 \u00B7 TTFB 0"},
        {{.totalMs = 1e300}, "1000000000000000 ms", false, "DNS 0 \u00B7 TLS 0 \u00B7 TTFB 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(summary::totalTime(c.timing), c.total);
        EXPECT_EQ(summary::showsPhaseLine(c.timing), c.phaseLine);
        EXPECT_EQ(summary::phaseLine(c.timing), c.phases);
    }
    EXPECT_EQ(summary::bodySize(0), "0 B");
    EXPECT_EQ(summary::bodySize(5'242'880), "5242880 B");
    for (const auto& [status, tone] :
         std::vector<std::pair<int, summary::StatusTone>>{{199, summary::StatusTone::danger},
                                                          {200, summary::StatusTone::success},
                                                          {299, summary::StatusTone::success},
                                                          {300, summary::StatusTone::danger},
                                                          {0, summary::StatusTone::danger}})
        EXPECT_EQ(summary::statusTone(status), tone) << status;
}

class InspectorTest : public WorkbenchTest {
protected:
    static HTTPResponseSnapshot response(std::string pretty, int status = 200) {
        HTTPResponseSnapshot snapshot = testing::makeSnapshot("HTTPBin JSON Get", status, pretty);
        snapshot.bodyData = R"({"slideshow":{"author":"Ada"}})";
        return snapshot;
    }
    void receive(HTTPResponseSnapshot snapshot) {
        if (vm().latestResponse())
            vm().setPreviousResponse(vm().latestResponse());
        vm().setLatestResponse(std::move(snapshot));
        endTurn();
    }
    QString shownBody() { return find<QPlainTextEdit>("prettyBody")->toPlainText(); }
    static HTTPResponseSnapshot failing(const testing::FakeRequestExecution::ExecuteCall&,
                                        std::stop_token) {
        throw tarn::PlatformError("Quiller", 7, "Could not connect to the server.");
    }
    // Lets path reads finish, each read started as the one before it lands.
    void finishPathReads() {
        for (int round = 0; round < 10 && vm().jsonPathResultIsPending(); ++round)
            finishBackgroundWork();
    }
};

TEST_F(InspectorTest, BeforeAResponseThePlaceholderNamesTheLinuxShortcut) {
    EXPECT_TRUE(find<QWidget>("emptyResponsePlaceholder")->isVisible());
    EXPECT_EQ(
        find<QLabel>("placeholderText")->text(),
        QStringLiteral("Press Send (Ctrl+\u21A9) to inspect status, timing waterfall & JSON."));
    EXPECT_TRUE(find<QLabel>("inspectorTitle")->isVisible());
    EXPECT_FALSE(find<QWidget>("statusBadge")->isVisible());
    for (const char* tab : {"responseTab.headers", "responseTab.assertions"}) {
        click(tab);
        EXPECT_TRUE(find<QWidget>("emptyResponsePlaceholder")->isVisible()) << tab;
    }
    click("responseTab.diff");
    EXPECT_TRUE(find<QLabel>("diffMessage")->isVisible());
    click("responseTab.code");
    EXPECT_FALSE(find<QPlainTextEdit>("snippetView")->toPlainText().isEmpty())
        << "the code tab needs no response";

    vm().setLanguage(tarn::TarnLanguage::tr);
    endTurn();
    EXPECT_EQ(find<tarn::TarnPrimaryButton>("sendButton")->text(),
              QStringLiteral("G\u00F6nder (Ctrl+\u21A9)"));
    EXPECT_TRUE(find<QLabel>("placeholderText")->text().contains(QStringLiteral("(Ctrl+\u21A9)")));
}

TEST_F(InspectorTest, TheSummaryShowsStatusTimeSizeAndPhases) {
    HTTPResponseSnapshot snapshot = response("{}", 301);
    snapshot.timing = TimingWaterfall{.dnsMs = 0.4, .tlsMs = 0, .ttfbMs = 80.9, .totalMs = 12.5};
    receive(snapshot);
    auto* badge = find<workbench::ResponseStatusBadge>("statusBadge");
    EXPECT_EQ(badge->text(), QStringLiteral("301"));
    EXPECT_EQ(badge->statusColour(), tarn::qColor(tarn::TarnGlassTokens::danger));
    EXPECT_EQ(find<QLabel>("totalTimeLabel")->text(), QStringLiteral("13 ms"));
    EXPECT_EQ(find<QLabel>("sizeLabel")->text(),
              QString::number(snapshot.bodyData.size()) + QStringLiteral(" B"));
    EXPECT_TRUE(find<QLabel>("phaseLabel")->isVisible());
    EXPECT_EQ(find<QLabel>("phaseLabel")->text(),
              QStringLiteral("DNS 0 \u00B7 TLS 0 \u00B7 TTFB 80"));
    EXPECT_FALSE(find<QLabel>("inspectorTitle")->isVisible());

    snapshot = response("{}", 200);
    snapshot.timing = TimingWaterfall{.ttfbMs = 80, .totalMs = std::nan("")};
    receive(snapshot);
    EXPECT_EQ(badge->statusColour(), tarn::qColor(tarn::TarnGlassTokens::success));
    EXPECT_EQ(find<QLabel>("totalTimeLabel")->text(), QStringLiteral("0 ms"));
    EXPECT_FALSE(find<QLabel>("phaseLabel")->isVisible());
}

// A send that failed or was stopped leaves the last success on screen; the
// summary says so, and why, so that its green status never stands for a
// send that did not reach its server.
TEST_F(InspectorTest, AFailedOrStoppedSendIsNamedAboveTheLastSuccess) {
    auto* note = find<WrappedText>("lastSendNote");
    auto* caption = find<WrappedText>("lastSuccessCaption");
    auto* badge = find<workbench::ResponseStatusBadge>("statusBadge");
    const QString name = QString::fromStdString(active().name);
    click("sendButton");
    finishBackgroundWork();
    ASSERT_TRUE(badge->isVisible());
    EXPECT_FALSE(note->isVisible());
    EXPECT_FALSE(caption->isVisible());

    struct Case {
        const char* what;
        tarn::TarnLanguage language;
        // Fails the send when set; else the send is stopped by its button.
        bool fails;
        QString note;
        QString caption;
        tarn::TarnColor colour;
    };
    const Case cases[] = {
        {"failed", tarn::TarnLanguage::en, true,
         QStringLiteral("Last send failed: Could not connect to the server."),
         QStringLiteral("Last success: ") + name, tarn::TarnGlassTokens::dangerText},
        {"stopped", tarn::TarnLanguage::tr, false,
         QStringLiteral("Son g\u00F6nderim yan\u0131t gelmeden durduruldu."),
         QStringLiteral("Son ba\u015Far\u0131l\u0131: ") + name,
         tarn::TarnGlassTokens::warningText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vm().setLanguage(c.language);
        endTurn();
        execution->onExecute = failing;
        click("sendButton");
        if (!c.fails)
            click("sendButton"); // reads Stop while the send is out
        finishBackgroundWork();
        EXPECT_TRUE(note->isVisible());
        EXPECT_EQ(note->text(), c.note);
        EXPECT_EQ(note->colour(), tarn::qColor(c.colour));
        EXPECT_TRUE(caption->isVisible());
        EXPECT_EQ(caption->text(), c.caption);
        EXPECT_EQ(badge->text(), QStringLiteral("200")) << "the last success stays";
        EXPECT_LT(caption->mapTo(view.get(), QPoint()).y(), badge->mapTo(view.get(), QPoint()).y());
    }

    // The next response is the answer to the last send again.
    execution->onExecute = nullptr;
    click("sendButton");
    finishBackgroundWork();
    EXPECT_FALSE(note->isVisible());
    EXPECT_FALSE(caption->isVisible());
}

// The one response kept is shown under whichever request is selected: it
// names the request it answered, and the selected request says whether it
// was ever sent; a failure is told under the request whose send failed.
TEST_F(InspectorTest, TheResponseShownNamesTheRequestItAnswered) {
    auto* note = find<WrappedText>("lastSendNote");
    auto* caption = find<WrappedText>("lastSuccessCaption");
    const std::vector<APIRequestSpec> requests = vm().collections().front().requests;
    ASSERT_GE(requests.size(), 2u);
    const QString first = QString::fromStdString(requests[0].name);
    const auto select = [&](const APIRequestSpec& request) {
        vm().setSelectedRequestID(request.id);
        endTurn();
    };
    select(requests[0]);
    click("sendButton");
    finishBackgroundWork();
    ASSERT_FALSE(note->isVisible());

    struct Step {
        const char* what;
        std::function<void()> act;
        QString note;
        QString caption;
    };
    const Step steps[] = {
        {"another request, never sent", [&] { select(requests[1]); },
         QStringLiteral("This request has not been sent yet."),
         QStringLiteral("Last success: ") + first},
        {"its send fails",
         [&] {
             execution->onExecute = failing;
             click("sendButton");
             finishBackgroundWork();
         },
         QStringLiteral("Last send failed: Could not connect to the server."),
         QStringLiteral("Last success: ") + first},
        {"back to the request answered", [&] { select(requests[0]); }, QString(), QString()},
        {"a sent request whose answer is not kept", [&] { select(requests[1]); },
         QStringLiteral("Last send failed: Could not connect to the server."),
         QStringLiteral("Last success: ") + first},
        {"a new request", [&] { click("addRequestButton"); },
         QStringLiteral("This request has not been sent yet."),
         QStringLiteral("Last success: ") + first},
        {"in Turkish",
         [&] {
             vm().setLanguage(tarn::TarnLanguage::tr);
             endTurn();
         },
         QStringLiteral("Bu istek hen\u00FCz g\u00F6nderilmedi."),
         QStringLiteral("Son ba\u015Far\u0131l\u0131: ") + first},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(note->isVisible(), !step.note.isEmpty());
        EXPECT_EQ(caption->isVisible(), !step.caption.isEmpty());
        if (!step.note.isEmpty()) {
            EXPECT_EQ(note->text(), step.note);
        }
        if (!step.caption.isEmpty()) {
            EXPECT_EQ(caption->text(), step.caption);
        }
    }
}

TEST(ResponseSummaryTextTest, NamesTheRequestAResponseAnsweredWhereItIsNotTheSelectedOnes) {
    const tarn::UUID a = tarn::UUID::random();
    const tarn::UUID b = tarn::UUID::random();
    HTTPResponseSnapshot ok = testing::makeSnapshot("Login", 200, "{}");
    ok.requestID = a;
    HTTPResponseSnapshot denied = testing::makeSnapshot("Login", 401, "{}");
    denied.requestID = a;
    const FailedSend failedB{false, "Timed out.", b};
    const FailedSend stoppedA{true, {}, a};
    using Tone = summary::NoteTone;
    struct Case {
        const char* what;
        const HTTPResponseSnapshot* response;
        const FailedSend* failure;
        std::optional<tarn::UUID> selected;
        bool sent;
        summary::ShownResponseNote expected;
    };
    const Case cases[] = {
        {"its own answer", &ok, nullptr, a, true, {}},
        {"nothing selected", &ok, nullptr, std::nullopt, false, {}},
        {"no response yet", nullptr, nullptr, b, false, {}},
        {"never sent",
         &ok,
         nullptr,
         b,
         false,
         {"This request has not been sent yet.", Tone::plain, "Last success: Login"}},
        {"sent, answer not kept",
         &ok,
         nullptr,
         b,
         true,
         {"The response below answers another request.", Tone::plain, "Last success: Login"}},
        {"a 401 is no success",
         &denied,
         nullptr,
         b,
         false,
         {"This request has not been sent yet.", Tone::plain, "Last response: Login"}},
        {"its send failed",
         &ok,
         &failedB,
         b,
         true,
         {"Last send failed: Timed out.", Tone::failed, "Last success: Login"}},
        {"another's failure", &ok, &failedB, a, true, {}},
        {"failed before any response",
         nullptr,
         &failedB,
         b,
         true,
         {"Last send failed: Timed out.", Tone::failed, ""}},
        {"stopped",
         &ok,
         &stoppedA,
         a,
         true,
         {"Last send stopped before the response arrived.", Tone::stopped, "Last success: Login"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(summary::shownResponseNote(c.response, c.failure, c.selected, c.sent,
                                             tarn::TarnLanguage::en),
                  c.expected)
            << c.what;
}

TEST_F(InspectorTest, TheFilterShowsAndCopiesThePathResultAndIsSetOnlyWhenItsInputsChange) {
    receive(response("{\n  \"slideshow\" : {\n    \"author\" : \"Ada\"\n  }\n}"));
    const QString pretty = shownBody();
    ASSERT_TRUE(pretty.contains(QStringLiteral("author")));
    QTextDocument* document = find<QPlainTextEdit>("prettyBody")->document();
    int sets = 0;
    QObject::connect(document, &QTextDocument::contentsChanged, [&] { ++sets; });

    auto* filter = find<QLineEdit>("jsonPathField");
    filter->setFocus();
    type(filter, QStringLiteral("  "));
    EXPECT_EQ(shownBody(), pretty) << "a blank filter shows the whole body";
    click("copyResponseButton");
    EXPECT_EQ(clipboard->contents, pretty.toStdString());
    filter->clear();
    filter->setFocus();
    type(filter, QStringLiteral("$.slideshow.author"));
    EXPECT_EQ(shownBody(), QStringLiteral("Ada"));
    EXPECT_EQ(vm().jsonPathQuery(), "$.slideshow.author");
    click("copyResponseButton");
    EXPECT_EQ(clipboard->contents, "Ada");
    EXPECT_EQ(vm().toastMessage(), "Copied Response.");

    // Edits of the request and other turns leave the body text alone.
    sets = 0;
    type(find<QLineEdit>("urlField"), QStringLiteral("z"));
    vm().setIsSending(true);
    endTurn();
    EXPECT_EQ(sets, 0);
}

// A path that finds nothing leaves the whole body, and says so in the
// interface's language. The filter belongs to the request it was typed for:
// another request's response comes unfiltered, while sending the same request
// again keeps it.
TEST_F(InspectorTest, AFilterThatFindsNothingSaysSoAndStaysWithItsRequest) {
    const std::vector<APIRequestSpec> requests = vm().collections().front().requests;
    ASSERT_GE(requests.size(), 2u);
    const QString pretty = QStringLiteral("{\n  \"id\" : 7,\n  \"name\" : \"Ada\"\n}");
    execution->onExecute = [&](const testing::FakeRequestExecution::ExecuteCall& call,
                               std::stop_token) {
        HTTPResponseSnapshot snapshot =
            testing::makeSnapshot(call.spec.name, 200, pretty.toStdString());
        snapshot.bodyData = R"({"id":7,"name":"Ada"})";
        return snapshot;
    };
    const auto sendRequest = [&](const APIRequestSpec& request) {
        vm().setSelectedRequestID(request.id);
        endTurn();
        click("sendButton");
        finishBackgroundWork();
    };
    auto* filter = find<QLineEdit>("jsonPathField");
    auto* note = find<QLabel>("jsonPathFoundNothing");
    sendRequest(requests[0]);
    ASSERT_EQ(shownBody(), pretty);
    EXPECT_FALSE(note->isVisible());

    const struct Step {
        const char* path;
        tarn::TarnLanguage language;
        QString body;
        QString note;
    } steps[] = {
        {"$.user.email", tarn::TarnLanguage::en, pretty,
         QStringLiteral("The path finds nothing in this response: the whole body is shown.")},
        {"$.name", tarn::TarnLanguage::en, QStringLiteral("Ada"), QString()},
        {"$.items[3]", tarn::TarnLanguage::en, pretty,
         QStringLiteral("The path finds nothing in this response: the whole body is shown.")},
        {"$.email", tarn::TarnLanguage::tr, pretty,
         QStringLiteral("Yol bu yan\u0131tta hi\u00E7bir \u015Fey bulmuyor: g\u00F6vdenin "
                        "tamam\u0131 g\u00F6steriliyor.")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.path);
        vm().setLanguage(step.language);
        retype(filter, QString::fromUtf8(step.path));
        EXPECT_EQ(shownBody(), step.body);
        EXPECT_EQ(note->isVisible(), !step.note.isEmpty());
        if (!step.note.isEmpty()) {
            EXPECT_EQ(note->text(), step.note);
        }
    }

    retype(filter, QStringLiteral("$.name"));
    sendRequest(requests[0]);
    EXPECT_EQ(shownBody(), QStringLiteral("Ada")) << "sent again, the request lost its filter";
    sendRequest(requests[1]);
    EXPECT_EQ(vm().jsonPathQuery(), "");
    EXPECT_EQ(filter->text(), QString());
    EXPECT_EQ(shownBody(), pretty) << "another request's response came filtered";
    EXPECT_FALSE(note->isVisible());
}

TEST_F(InspectorTest, EveryHeaderIsListedInOrderDuplicatesIncluded) {
    HTTPResponseSnapshot snapshot = response("{}");
    snapshot.headers = {{"Content-Type", "application/json"},
                        {"Set-Cookie", "a=1"},
                        {"Set-Cookie", "b=2"},
                        {"X-Empty", ""}};
    receive(snapshot);
    click("responseTab.headers");
    auto* page = find<QWidget>("responseHeaders");
    const auto names = page->findChildren<QLabel*>(QStringLiteral("headerName"));
    const auto values = page->findChildren<QLabel*>(QStringLiteral("headerValue"));
    ASSERT_EQ(names.size(), 4);
    ASSERT_EQ(values.size(), 4);
    std::vector<std::string> shown;
    for (qsizetype i = 0; i < names.size(); ++i)
        shown.push_back(names[i]->text().toStdString() + ": " + values[i]->text().toStdString());
    EXPECT_EQ(shown, (std::vector<std::string>{"Content-Type: application/json", "Set-Cookie: a=1",
                                               "Set-Cookie: b=2", "X-Empty: "}));
}

TEST_F(InspectorTest, AHeaderNameThatLooksLikeMarkupIsShownAsWritten) {
    HTTPResponseSnapshot snapshot = response("{}");
    snapshot.headers = {{"<b>X-Trace</b>", "1"}};
    receive(snapshot);
    click("responseTab.headers");
    auto* name = find<QWidget>("responseHeaders")->findChild<QLabel*>(QStringLiteral("headerName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("<b>X-Trace</b>"));
    // Texts from servers are never read as markup.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
}

TEST_F(InspectorTest, AssertionCardsShowEachResult) {
    HTTPResponseSnapshot snapshot = response("{}");
    snapshot.assertions = {
        AssertionEvaluationResult({.kind = AssertionKind::statusEquals, .expectedValue = "200"},
                                  true, "200"),
        AssertionEvaluationResult(
            {.kind = AssertionKind::jsonPathEquals, .targetPath = "$.id", .expectedValue = "7"},
            false, "8")};
    receive(snapshot);
    click("responseTab.assertions");
    const auto cards = find<QWidget>("assertionResults")
                           ->findChildren<QWidget*>(QStringLiteral("assertionResult"));
    ASSERT_EQ(cards.size(), 2);
    EXPECT_TRUE(cards[0]->property("passed").toBool());
    EXPECT_FALSE(cards[1]->property("passed").toBool());
    EXPECT_EQ(findIn<QLabel>(cards[0], "assertionRule")->text(), QStringLiteral("Status ==  200"));
    EXPECT_EQ(findIn<QLabel>(cards[1], "assertionRule")->text(),
              QStringLiteral("JSONPath == $.id 7"));
    EXPECT_EQ(findIn<QLabel>(cards[1], "assertionActual")->text(), QStringLiteral("actual: 8"));

    receive(response("{}"));
    EXPECT_TRUE(find<QWidget>("assertionResults")
                    ->findChildren<QWidget*>(QStringLiteral("assertionResult"))
                    .isEmpty());
}

TEST_F(InspectorTest, TheDiffNeedsTwoResponsesAndColoursEachLineInOneTextView) {
    receive(response("{\n  \"a\" : 1\n}"));
    click("responseTab.diff");
    EXPECT_TRUE(find<QLabel>("diffMessage")->isVisible());
    EXPECT_FALSE(find<QWidget>("diffView")->isVisible());

    receive(response("{\n  \"a\" : 2\n}"));
    auto* diff = find<QPlainTextEdit>("diffView");
    ASSERT_TRUE(diff->isVisible());
    EXPECT_FALSE(find<QLabel>("diffMessage")->isVisible());
    QStringList expected;
    for (const DiffLineItem& row : vm().responseDiff()) {
        const char* prefix = row.kind == DiffLineItem::Kind::added     ? "+ "
                             : row.kind == DiffLineItem::Kind::removed ? "- "
                                                                       : "  ";
        expected << QString::fromLatin1(prefix) + QString::fromStdString(row.text);
    }
    EXPECT_EQ(diff->toPlainText(), expected.join(QLatin1Char('\n')));
    EXPECT_TRUE(diff->toPlainText().contains(QStringLiteral("+   \"a\" : 2")));
    // Each line carries its kind's colour.
    const QTextBlock added = diff->document()->findBlockByNumber(
        static_cast<int>(std::find_if(vm().responseDiff().begin(), vm().responseDiff().end(),
                                      [](const DiffLineItem& row) {
                                          return row.kind == DiffLineItem::Kind::added;
                                      }) -
                         vm().responseDiff().begin()));
    ASSERT_FALSE(added.layout()->formats().isEmpty());
    EXPECT_EQ(added.layout()->formats().front().format.foreground().color(),
              tarn::qColor(tarn::TarnGlassTokens::successText));

    // Unrelated turns do not lay the diff out again.
    int sets = 0;
    QObject::connect(diff->document(), &QTextDocument::contentsChanged, [&] { ++sets; });
    type(find<QLineEdit>("urlField"), QStringLiteral("q"));
    EXPECT_EQ(sets, 0);
    // Identical bodies give unchanged rows only.
    receive(response("{\n  \"a\" : 2\n}"));
    EXPECT_FALSE(diff->toPlainText().contains(QLatin1Char('+')));
}

// Each line takes its colour from its own prefix: a body with carriage
// returns, laid out in pieces that end before a line feed, gets blocks of its
// own that must not shift the colours of the lines after them.
TEST_F(InspectorTest, EveryDiffLineKeepsItsColourWhateverBlocksTheTextMakes) {
    std::string previous;
    std::string current;
    for (int line = 0; line < 3'000; ++line) {
        previous += "line " + std::to_string(line) + "\r\n";
        current += (line % 7 == 0 ? "changed " : "line ") + std::to_string(line) + "\r\n";
    }
    receive(response(previous));
    receive(response(current));
    click("responseTab.diff");
    auto* diff = find<QPlainTextEdit>("diffView");
    const QString last = QStringLiteral("  line 2999");
    for (int turn = 0; turn < 1'000 && !diff->toPlainText().contains(last); ++turn)
        endTurn();
    ASSERT_TRUE(diff->toPlainText().contains(last));
    const std::vector<std::pair<QString, tarn::TarnColor>> prefixes = {
        {QStringLiteral("+ "), tarn::TarnGlassTokens::successText},
        {QStringLiteral("- "), tarn::TarnGlassTokens::dangerText},
        {QStringLiteral("  "), tarn::TarnGlassTokens::textSecondary}};
    int coloured = 0;
    for (QTextBlock block = diff->document()->begin(); block.isValid(); block = block.next()) {
        for (const auto& [prefix, colour] : prefixes) {
            if (!block.text().startsWith(prefix))
                continue;
            ASSERT_FALSE(block.layout()->formats().isEmpty()) << block.text().toStdString();
            EXPECT_EQ(block.layout()->formats().front().format.foreground().color(),
                      tarn::qColor(colour))
                << block.text().toStdString();
            ++coloured;
        }
    }
    EXPECT_GE(coloured, 3'000 + 3'000 / 7);
}

// Two large bodies are compared off the window's thread: the diff shows
// nothing of the earlier pair meanwhile, and its rows once they are read.
TEST_F(InspectorTest, TwoLargeBodiesAreComparedOffTheWindowsThread) {
    std::string lines;
    while (lines.size() < QuillerViewModel::readInBackgroundFrom / 2)
        lines += "  \"k\" : 1,\n";
    receive(response("first\n" + lines));
    receive(response("second\n" + lines));
    click("responseTab.diff");
    auto* diff = find<QPlainTextEdit>("diffView");
    ASSERT_TRUE(diff->isVisible());
    EXPECT_TRUE(diff->toPlainText().isEmpty()) << "until the bodies are compared";
    finishBackgroundWork();
    EXPECT_TRUE(diff->toPlainText().startsWith(QStringLiteral("+ second\n- first\n")));
}

TEST_F(InspectorTest, TheCodeTabFollowsTheSnippetLanguageAndCopiesIt) {
    click("responseTab.code");
    auto* snippet = find<QPlainTextEdit>("snippetView");
    EXPECT_EQ(snippet->toPlainText().toStdString(), vm().generatedCodeSnippet());
    EXPECT_TRUE(find<tarn::TarnGlassButton>("snippetLanguage.0")->isActive());

    click("snippetLanguage.3");
    EXPECT_EQ(vm().snippetLanguage(), CodeSnippetLanguage::python);
    EXPECT_EQ(snippet->toPlainText().toStdString(), vm().generatedCodeSnippet());
    EXPECT_TRUE(find<tarn::TarnGlassButton>("snippetLanguage.3")->isActive());

    // The snippet follows the request as it is edited.
    type(find<QLineEdit>("urlField"), QStringLiteral("/v2"));
    EXPECT_TRUE(snippet->toPlainText().contains(QStringLiteral("/v2")));

    click("copySnippetButton");
    EXPECT_EQ(clipboard->contents, vm().generatedCodeSnippet());
    EXPECT_EQ(vm().toastMessage(), "Copied Python requests.");
    // "Copy cURL" copies in the chosen language too.
    clipboard->contents.reset();
    click("copyCurlButton");
    EXPECT_EQ(clipboard->contents, vm().generatedCodeSnippet());
    EXPECT_EQ(vm().toastMessage(), "Copied Python requests.");
}

TEST_F(InspectorTest, ALongBodyIsLaidOutPieceByPieceAndANewerOneStopsTheOlder) {
    const auto lines = [](const char* word, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += (i ? "\n" : "") + std::string(word) + " " + std::to_string(i);
        return text;
    };
    auto* pane = view->findChild<workbench::ResponseInspectorPane*>();
    const std::string first = lines("first", 60000);
    receive(response(first));
    EXPECT_TRUE(pane->isLayingOutBody());
    const QString shown = shownBody();
    EXPECT_LT(shown.size(), static_cast<qsizetype>(first.size()));
    EXPECT_TRUE(QString::fromStdString(first).startsWith(shown));
    EXPECT_FALSE(shown.endsWith(QLatin1Char('\n'))) << "pieces end on whole lines";

    // A newer response arrives while the first is still being laid out.
    endTurn();
    const std::string second = lines("second", 30000);
    receive(response(second));
    for (int turns = 0; pane->isLayingOutBody() && turns < 1000; ++turns)
        endTurn();
    EXPECT_FALSE(pane->isLayingOutBody());
    EXPECT_EQ(shownBody().toStdString(), second);
    EXPECT_EQ(find<QPlainTextEdit>("prettyBody")->blockCount(), 30000);
}

// A body is laid out in pieces, a piece per turn; no line is laid out whole
// beyond the display pieces' length (a line appended to in parts would be
// laid out again whole each time), and the text the pane stands for is the
// body, byte for byte.
TEST_F(InspectorTest, ABodyIsLaidOutInPiecesOfBoundedLinesThatKeepItsText) {
    const auto shortLines = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "  \"line\" : " + std::to_string(i) + ",\n";
        return text;
    };
    const std::string longLine(300'000, 'x');
    const std::string cases[] = {
        shortLines(20'000) + longLine + "\n" + shortLines(20'000) + "end",
        longLine + longLine,
        "\n\n" + shortLines(30'000) + "\n",
        shortLines(2'000) + "é😀/" + longLine,
    };
    auto* pane = view->findChild<workbench::ResponseInspectorPane*>();
    auto* shown = find<QPlainTextEdit>("prettyBody");
    for (const std::string& text : cases) {
        std::vector<int> insertedAt;
        const auto connection = QObject::connect(shown->document(), &QTextDocument::contentsChange,
                                                 [&](int from, int, int added) {
                                                     if (added > 0)
                                                         insertedAt.push_back(from);
                                                 });
        receive(response(text));
        for (int turns = 0; pane->isLayingOutBody() && turns < 10'000; ++turns)
            endTurn();
        QObject::disconnect(connection);
        ASSERT_FALSE(pane->isLayingOutBody());
        QTextDocument* document = shown->document();
        EXPECT_EQ(paneOriginalText(document, 0, document->characterCount() - 1).toStdString(),
                  text);
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            ASSERT_LE(block.length() - 1, paneLineLength) << block.blockNumber();
        EXPECT_TRUE(std::any_of(insertedAt.begin(), insertedAt.end(), [](int from) {
            return from > 0;
        })) << "in pieces";
        receive(response("{}"));
    }
}

// A JSON body of 30 MB, beyond the 24 MiB once shown at most, is shown: its
// first screen at once, the rest a piece per turn.
TEST_F(InspectorTest, AThirtyMegabyteBodyIsShownFromItsFirstScreen) {
    std::string body = "[";
    const std::string record = R"({"id":1,"name":"item","tags":["a","b"]},)";
    while (body.size() + record.size() < 30'000'000)
        body += record;
    body += "0]";
    HTTPResponseSnapshot snapshot = response("");
    snapshot.prettyBodyText = JSONInspectorEngine::prettyPrint(body);
    snapshot.bodyData = std::move(body);
    receive(snapshot);
    EXPECT_FALSE(find<QLabel>("bodyTooLarge")->isVisible());
    EXPECT_TRUE(find<QPlainTextEdit>("prettyBody")->isVisible());
    auto* pane = view->findChild<workbench::ResponseInspectorPane*>();
    EXPECT_TRUE(pane->isLayingOutBody());
    const QString first = shownBody();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first.startsWith(QStringLiteral("[\n  {\n    \"id\" : 1,")));
    EXPECT_TRUE(QString::fromStdString(snapshot.prettyBodyText.str()).startsWith(first));
    // The summary keeps its byte count.
    EXPECT_EQ(find<QLabel>("sizeLabel")->text(),
              QString::number(snapshot.bodyData.size()) + QStringLiteral(" B"));
}

// A path over a large body is read off the window's thread: the letters
// typed reach the field at once, the body shown stays until the result of
// what was typed last lands, and a new response meanwhile is not shown under
// the old one's path.
TEST_F(InspectorTest, ALargeBodysFilterIsReadInTheBackgroundWhileTheFieldTakesLetters) {
    HTTPResponseSnapshot large = response("");
    large.bodyData = R"({"n":7,"m":[1,2],"pad":")" +
                     std::string(QuillerViewModel::readInBackgroundFrom, ' ') + "\"}";
    large.prettyBodyText = std::string("whole body");
    receive(large);
    ASSERT_EQ(shownBody(), QStringLiteral("whole body"));

    auto* filter = find<QLineEdit>("jsonPathField");
    type(filter, QStringLiteral("$.m"));
    EXPECT_EQ(filter->text(), QStringLiteral("$.m"));
    EXPECT_EQ(shownBody(), QStringLiteral("whole body"));
    finishPathReads();
    EXPECT_EQ(shownBody(), QStringLiteral("[\n  1,\n  2\n]"));

    type(filter, QStringLiteral("x"));
    large.prettyBodyText = std::string("another body");
    receive(large);
    EXPECT_TRUE(shownBody().isEmpty()) << "the new body waits for its own path";
    retype(filter, QStringLiteral("$.n"));
    finishPathReads();
    EXPECT_EQ(shownBody(), QStringLiteral("7"));
}

// Beyond the limit the pane states the body's size and the limit in units a
// reader takes in at a glance, in the interface language, and offers the
// body for copying instead.
TEST_F(InspectorTest, ABodyTooLargeToLayOutIsOfferedForCopyingInstead) {
    const std::size_t limit = workbench::ResponseInspectorPane::largestShownBody;
    HTTPResponseSnapshot snapshot = response("");
    snapshot.bodyData = std::string(limit + 1, 'x');
    snapshot.prettyBodyText = snapshot.bodyData;
    receive(snapshot);
    EXPECT_TRUE(find<QLabel>("bodyTooLarge")->isVisible());
    EXPECT_TRUE(shownBody().isEmpty());
    EXPECT_EQ(find<QLabel>("bodyTooLarge")->text(),
              QStringLiteral("This body (67.1 MB) is too large to show here: up to 67.1 MB can be "
                             "shown. Use Copy to take it elsewhere."));
    vm().setLanguage(tarn::TarnLanguage::tr);
    endTurn();
    EXPECT_EQ(find<QLabel>("bodyTooLarge")->text(),
              QStringLiteral("Bu g\u00F6vde (67.1 MB) burada g\u00F6sterilemeyecek kadar "
                             "b\u00FCy\u00FCk: en \u00E7ok 67.1 MB g\u00F6sterilebilir. "
                             "Ba\u015Fka bir yere almak i\u00E7in Kopyala\u2019y\u0131 "
                             "kullan\u0131n."));
    click("copyResponseButton");
    ASSERT_TRUE(clipboard->contents.has_value());
    EXPECT_EQ(clipboard->contents->size(), snapshot.prettyBodyText.size());

    // A small JSON path result of a large body is shown all the same.
    HTTPResponseSnapshot large = response("");
    large.bodyData = R"({"n":7,"pad":")" + std::string(limit, ' ') + "\"}";
    large.prettyBodyText = large.bodyData;
    receive(large);
    EXPECT_TRUE(find<QLabel>("bodyTooLarge")->isVisible());
    vm().setJsonPathQuery("$.n");
    endTurn();
    EXPECT_TRUE(find<QLabel>("bodyTooLarge")->isVisible()) << "until the path is read";
    finishPathReads();
    EXPECT_FALSE(find<QLabel>("bodyTooLarge")->isVisible());
    EXPECT_EQ(shownBody(), QStringLiteral("7"));
    vm().setJsonPathQuery("");

    receive(response("{}"));
    EXPECT_FALSE(find<QLabel>("bodyTooLarge")->isVisible());
    EXPECT_EQ(shownBody(), QStringLiteral("{}"));
}

} // namespace
} // namespace quiller
