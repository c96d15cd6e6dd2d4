#include "QuillerApp/ViewModels/BoundedText.h"
#include "QuillerApp/Views/Streams/StreamAndWebSocketView.h"
#include "QuillerApp/Views/Streams/StreamConsoleLists.h"
#include "TarnKit/Concurrency/MainThreadFeed.h"
#include "TarnKit/Design/Glass/TarnGlassButtons.h"
#include "TarnKit/PlatformQt/QtConversions.h"
#include "support/PointerInput.h"
#include "support/QtViewModelTest.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quiller {
namespace {

using tarn::TarnLanguage;

class StreamConsoleTest : public testing::QtViewModelTest {
protected:
    StreamConsoleTest() : view(vm(), *bridge) {
        view.resize(1100, 640);
        view.show();
        settleTurns();
    }

    // Posted jobs run, the frame in which the consoles gather rows passes,
    // and the bridge delivers what they changed.
    static void settleTurns() {
        QTest::qWait(
            static_cast<int>(2 * tarn::MainThreadFeed<WebSocketFrameItem>::frameInterval.count()));
        for (int i = 0; i < 3; ++i)
            endTurn();
    }

    template <class T> T* child(const char* name) {
        T* found = view.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QAbstractButton* sseButton() { return child<QAbstractButton>("sseButton"); }
    QAbstractButton* connectButton() { return child<QAbstractButton>("webSocketConnectButton"); }
    QAbstractButton* sendButton() { return child<QAbstractButton>("webSocketSendButton"); }
    QAbstractItemModel* events() { return child<QListView>("sseEventList")->model(); }
    QAbstractItemModel* frames() { return child<QListView>("webSocketFrameList")->model(); }

    // The rows as the view shows them, top first.
    static std::vector<std::string> texts(QAbstractItemModel* model) {
        std::vector<std::string> shown;
        for (int row = 0; row < model->rowCount(); ++row)
            shown.push_back(tarn::qt::toStdString(model->index(row, 0).data().toString()));
        return shown;
    }
    static std::vector<bool> directions(QAbstractItemModel* model) {
        std::vector<bool> outgoing;
        for (int row = 0; row < model->rowCount(); ++row)
            outgoing.push_back(
                model->index(row, 0).data(NewestFirstListModel::outgoingRole).toBool());
        return outgoing;
    }

    // Events the fake stream delivers when its job runs.
    void streamDelivers(std::vector<std::string> data) {
        execution->onStream = [data](const FakeRequestExecution::StreamCall&,
                                     const RequestExecutionPort::SSEEventHandler& onEvent,
                                     std::stop_token) {
            for (const std::string& text : data)
                onEvent(SSEStreamEvent{.eventType = "message", .data = text});
        };
    }
    using FakeRequestExecution = testing::FakeRequestExecution;

    StreamAndWebSocketView view;
};

TEST_F(StreamConsoleTest, ButtonTitlesAndSendFollowTheConnectionStatesInBothLanguages) {
    struct Case {
        TarnLanguage language;
        bool streaming;
        bool connected;
        const char* sse;
        const char* connect;
        const char* send;
    };
    const Case cases[] = {
        {TarnLanguage::en, false, false, "Stream", "Connect", "Send"},
        {TarnLanguage::en, true, true, "Stop", "Disconnect", "Send"},
        {TarnLanguage::tr, false, false, "Bağlan", "Bağlan", "Gönder"},
        {TarnLanguage::tr, true, true, "Durdur", "Kes", "Gönder"},
    };
    for (const Case& c : cases) {
        vm().setLanguage(c.language);
        vm().setIsSSEStreaming(c.streaming);
        vm().setIsWSConnected(c.connected);
        settleTurns();
        SCOPED_TRACE(std::string(c.sse) + " / " + c.connect);
        EXPECT_EQ(sseButton()->text(), QString::fromUtf8(c.sse));
        EXPECT_EQ(connectButton()->text(), QString::fromUtf8(c.connect));
        EXPECT_EQ(sendButton()->text(), QString::fromUtf8(c.send));
        EXPECT_EQ(sendButton()->isEnabled(), c.connected);
    }
    EXPECT_EQ(child<QLineEdit>("webSocketMessageField")->placeholderText(),
              QStringLiteral("Message payload..."));
}

TEST_F(StreamConsoleTest, AnOutgoingFrameIsListedFirstAndItsEchoAboveIt) {
    tarn::testing::clickThroughWindow(connectButton());
    settleTurns();
    ASSERT_TRUE(vm().isWSConnected());
    EXPECT_EQ(connectButton()->text(), QStringLiteral("Disconnect"));
    ASSERT_TRUE(sendButton()->isEnabled());

    auto* message = child<QLineEdit>("webSocketMessageField");
    message->selectAll();
    tarn::testing::focusInWindow(message);
    tarn::testing::typeInFocusedWindow("hello");
    settleTurns();
    ASSERT_EQ(vm().wsDraftMessage(), "hello");

    tarn::testing::clickThroughWindow(sendButton());
    settleTurns();
    EXPECT_EQ(texts(frames()), (std::vector<std::string>{"hello"}));
    EXPECT_EQ(directions(frames()), (std::vector<bool>{true}));
    EXPECT_EQ(message->text(), QStringLiteral("hello")) << "the message field keeps its text";

    webSocket->receive("hello");
    settleTurns();
    EXPECT_EQ(texts(frames()), (std::vector<std::string>{"hello", "hello"}));
    EXPECT_EQ(directions(frames()), (std::vector<bool>{false, true}));

    // A second press sends the same text again; a disconnect keeps the frames.
    tarn::testing::clickThroughWindow(sendButton());
    tarn::testing::clickThroughWindow(connectButton());
    settleTurns();
    EXPECT_EQ(webSocket->sent, (std::vector<std::string>{"hello", "hello"}));
    EXPECT_FALSE(sendButton()->isEnabled());
    EXPECT_EQ(frames()->rowCount(), 3);
    EXPECT_EQ(vm().toastMessage(), "WebSocket connected.")
        << "no toast for the user's own disconnect";
}

// A connection the server or the client's limits end says why in a toast,
// and the console keeps the reason once the toast has gone, until the next
// connection.
TEST_F(StreamConsoleTest, TheReasonAConnectionEndedStaysInTheConsole) {
    const std::string reason = "A message from the server is larger than 16 MiB.";
    auto* closed = child<QLabel>("webSocketCloseReason");
    EXPECT_FALSE(closed->isVisible());
    tarn::testing::clickThroughWindow(connectButton());
    settleTurns();
    ASSERT_TRUE(vm().isWSConnected());

    webSocket->dropConnection(reason);
    settleTurns();
    EXPECT_FALSE(vm().isWSConnected());
    EXPECT_EQ(connectButton()->text(), QStringLiteral("Connect"));
    EXPECT_EQ(vm().toastMessage(), "WebSocket: " + reason);
    EXPECT_TRUE(closed->isVisible());
    EXPECT_EQ(tarn::qt::toStdString(closed->text()), "Connection closed: " + reason);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm().toastMessage(); },
                                static_cast<int>(2 * QuillerViewModel::toastDuration.count())));
    settleTurns();
    EXPECT_TRUE(closed->isVisible()) << "gone with the toast";
    vm().setLanguage(TarnLanguage::tr);
    settleTurns();
    EXPECT_EQ(tarn::qt::toStdString(closed->text()), "Bağlantı kapandı: " + reason);

    tarn::testing::clickThroughWindow(connectButton());
    settleTurns();
    ASSERT_TRUE(vm().isWSConnected());
    EXPECT_FALSE(closed->isVisible());
}

TEST_F(StreamConsoleTest, StopStartStopLeavesNoStreamRunning) {
    tarn::testing::clickThroughWindow(sseButton()); // start
    settleTurns();
    ASSERT_EQ(background->size(), 1u);
    EXPECT_EQ(sseButton()->text(), QStringLiteral("Stop"));
    tarn::testing::clickThroughWindow(sseButton()); // stop
    tarn::testing::clickThroughWindow(sseButton()); // start
    tarn::testing::clickThroughWindow(sseButton()); // stop
    settleTurns();

    ASSERT_EQ(background->size(), 2u);
    EXPECT_TRUE(background->stopRequested(0));
    EXPECT_TRUE(background->stopRequested(1));
    // The stopped streams end late and quietly; nothing restarts the console.
    background->runAll();
    settleTurns();
    EXPECT_FALSE(vm().isSSEStreaming());
    EXPECT_EQ(sseButton()->text(), QStringLiteral("Stream"));
    EXPECT_FALSE(vm().toastMessage().has_value());
}

TEST_F(StreamConsoleTest, OneTurnsEventsArriveAsOneInsertionNewestFirst) {
    std::vector<std::string> data;
    data.reserve(50);
    for (int i = 0; i < 50; ++i)
        data.push_back("event " + std::to_string(i));
    streamDelivers(data);
    tarn::testing::clickThroughWindow(sseButton());
    settleTurns();

    QSignalSpy inserted(events(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(events(), &QAbstractItemModel::modelReset);
    background->run(0); // posts 50 events and the end of the stream
    settleTurns();

    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 49);
    EXPECT_EQ(reset.size(), 0);
    const std::vector<std::string> shown = texts(events());
    ASSERT_EQ(shown.size(), 50u);
    EXPECT_EQ(shown.front(), "event 49");
    EXPECT_EQ(shown.back(), "event 0");
    EXPECT_EQ(events()->index(0, 0).data(NewestFirstListModel::titleRole).toString(),
              QStringLiteral("message"));
    EXPECT_EQ(sseButton()->text(), QStringLiteral("Stream")) << "the stream ended by itself";
}

TEST_F(StreamConsoleTest, ANewStreamEmptiesTheListEvenWhenItsEventsArriveInTheSameTurn) {
    streamDelivers({"old 1", "old 2"});
    tarn::testing::clickThroughWindow(sseButton());
    background->run(0);
    settleTurns();
    ASSERT_EQ(texts(events()), (std::vector<std::string>{"old 2", "old 1"}));
    EXPECT_FALSE(vm().isSSEStreaming());

    // The restart and its first events land before the view hears of either.
    streamDelivers({"new"});
    tarn::testing::clickThroughWindow(sseButton());
    background->run(1);
    settleTurns();
    EXPECT_EQ(texts(events()), (std::vector<std::string>{"new"}));
}

// A full console loses its oldest rows at the bottom as new ones arrive on
// top, without a reset, and a huge payload is cut to what its row shows.
TEST_F(StreamConsoleTest, AFullListDropsItsOldestRowsInPlaceAndCutsHugeTexts) {
    tarn::testing::clickThroughWindow(connectButton());
    settleTurns();
    const int kept = static_cast<int>(QuillerViewModel::maxStreamRows);
    for (int i = 0; i < kept; ++i)
        webSocket->receive("frame " + std::to_string(i));
    settleTurns();
    ASSERT_EQ(frames()->rowCount(), kept);

    QSignalSpy inserted(frames(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(frames(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(frames(), &QAbstractItemModel::modelReset);
    const std::string huge = "start " + std::string(std::size_t{4} << 20, 'x');
    webSocket->receive(huge);
    webSocket->receive("newest");
    settleTurns();

    EXPECT_EQ(reset.size(), 0);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), kept - 2);
    EXPECT_EQ(removed[0][2].toInt(), kept - 1);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 1);
    ASSERT_EQ(frames()->rowCount(), kept);
    EXPECT_EQ(frames()->index(0, 0).data().toString(), QStringLiteral("newest"));
    EXPECT_EQ(frames()->index(kept - 1, 0).data().toString(), QStringLiteral("frame 2"));

    const QModelIndex hugeRow = frames()->index(1, 0);
    const QString line = hugeRow.data(NewestFirstListModel::textRole).toString();
    EXPECT_TRUE(line.startsWith(QStringLiteral("start x")));
    EXPECT_LE(line.size(), 4 * 600);
    EXPECT_EQ(hugeRow.data(NewestFirstListModel::selectableTextRole).toString().size(),
              static_cast<qsizetype>(boundedText::paneBytes));
}

TEST_F(StreamConsoleTest, URLFieldsEditTheModelAndKeepTheirTemplates) {
    auto* sseField = child<QLineEdit>("sseURLField");
    auto* wsField = child<QLineEdit>("webSocketURLField");
    EXPECT_EQ(sseField->text(), tarn::qt::toQString(vm().sseURL()));
    EXPECT_EQ(sseField->placeholderText(), QStringLiteral("https://sse.dev/test"));
    EXPECT_EQ(wsField->placeholderText(), QStringLiteral("wss://echo.websocket.org"));

    sseField->selectAll();
    tarn::testing::focusInWindow(sseField);
    tarn::testing::typeInFocusedWindow("{{base}}/events");
    wsField->selectAll();
    tarn::testing::focusInWindow(wsField);
    tarn::testing::typeInFocusedWindow("ws://{{host}}");
    settleTurns();
    EXPECT_EQ(vm().sseURL(), "{{base}}/events");
    EXPECT_EQ(vm().wsURL(), "ws://{{host}}");

    tarn::testing::clickThroughWindow(sseButton());
    tarn::testing::clickThroughWindow(connectButton());
    background->runAll();
    settleTurns();
    EXPECT_EQ(sseField->text(), QStringLiteral("{{base}}/events"));
    EXPECT_EQ(wsField->text(), QStringLiteral("ws://{{host}}"));

    vm().setSseURL("https://other.test/stream");
    settleTurns();
    EXPECT_EQ(sseField->text(), QStringLiteral("https://other.test/stream"));
}

} // namespace
} // namespace quiller
