#pragma once

// The runner screen shown over the view tests' view model, and what its
// tests do with it.

#include "QuillerApp/Views/Runner/CollectionRunnerAndBenchmarkView.h"
#include "support/PointerInput.h"
#include "support/QtViewModelTest.h"

#include <QAbstractButton>
#include <QLabel>
#include <gtest/gtest.h>
#include <memory>

namespace quiller {

class RunnerViewTest : public testing::QtViewModelTest {
protected:
    RunnerViewTest() {
        view = std::make_unique<CollectionRunnerAndBenchmarkView>(vm(), *bridge);
        view->resize(1100, 800);
        view->show();
        endTurn();
    }
    ~RunnerViewTest() override { view.reset(); }

    template <class T = QWidget> T* child(const char* name) {
        T* found = view->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString labelText(const char* name) { return child<QLabel>(name)->text(); }
    bool spinnerShows(const char* button) {
        return child<QAbstractButton>(button)->property("busy").toBool();
    }
    void click(QAbstractButton* button) {
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        tarn::testing::clickThroughWindow(button);
        endTurn();
    }
    // Runs the background jobs; their results arrive on the next turn and
    // the bridge delivers them on the one after.
    void finishJobs() {
        background->runAll();
        endTurn();
        endTurn();
    }
    static QColor colourOf(QLabel* label) { return label->palette().color(QPalette::WindowText); }

    std::unique_ptr<CollectionRunnerAndBenchmarkView> view;
};

} // namespace quiller
