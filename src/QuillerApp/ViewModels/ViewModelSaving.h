#pragma once

// The files behind the view model: the start-up read of the stores, the saves
// of the workspace and the history (one snapshot per main-executor turn, a
// large one after a pause in the edits), what the user hears of them (saves
// that fail, stored files set aside, secrets kept in the private fallback
// file, files another program changed) and the recovery copy at quit.
//
// Threads: the main thread only, like the view model that owns it; the savers
// write on the background executor.

#include "QuillerApp/ViewModels/CollectionPieces.h"
#include "QuillerApp/ViewModels/WorkspaceSaveOptions.h"
#include "QuillerCore/Models/RequestHistoryEntry.h"
#include "QuillerCore/Models/WorkspaceRecords.h"
#include "TarnKit/Concurrency/Executors.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {
template <class Snapshot> class LatestSnapshotSaver;
}

namespace quiller {

class HistoryStorePort;
class QuillerViewModel;
class WorkspaceStorePort;
struct ViewModelChange;

class ViewModelSaving {
public:
    explicit ViewModelSaving(QuillerViewModel& owner);
    ~ViewModelSaving();
    ViewModelSaving(const ViewModelSaving&) = delete;
    ViewModelSaving& operator=(const ViewModelSaving&) = delete;

    // Makes the savers and reads the stores (in the background when the
    // ports ask for it); the owner's constructor calls it once.
    void start();
    // The owner's end: the background read of the stores answers nobody.
    void stop();

    // QuillerViewModel::persist: saves collections, environments, the active
    // environment, mock routes and the port read from proxyPortText() (8787
    // when it is not a port number). Returns at once and never waits for the
    // disk or the keychain: the snapshot is taken at the end of the
    // main-executor turn, once however often persist() was called in it, and
    // handed to the workspace saver, which writes it on the background
    // executor. While a write is under way no snapshot is taken; the next one
    // follows the write and holds every edit made meanwhile. The history file
    // is saved by its own saver.
    void persist();
    // QuillerViewModel::flushSaves: takes any snapshot still due and returns
    // once every save handed to the savers (workspace and history) is
    // written. A workspace that still cannot be written then goes to a
    // recovery copy (logged with its place), which the next start names.
    // Blocks: call it when the application quits.
    void flushSaves();
    // QuillerViewModel::mayQuit: the person asks to quit (before the windows
    // close): stops a send in flight (recorded as stopped), writes every save
    // now and keeps what cannot be written in a recovery copy. When even that
    // fails, asks through the quit question port, naming what would be lost;
    // false when the person keeps the application open to free space -
    // nothing is lost then, and the next quit tries again. Blocks.
    [[nodiscard]] bool mayQuit();
    // Hands the workspace as it is now to the saver, when persist() asked for
    // it - while the saver is busy only `atOnce`, and when it would copy
    // largeSaveBytes or more only once released or `atOnce`. Without it
    // (QuillerViewModel::startDueSave), what persist() announced in this turn goes now rather than
    // at the end of the turn, so that the file is written while the window refreshes.
    void takeWorkspaceSnapshot(SnapshotTiming timing);
    // A large save that waits is taken now (or right after the write under
    // way).
    void releaseLargeSave();
    // Hands the history as it is now to its saver.
    void saveHistory();
    // Removes the history file (the history was cleared).
    void clearHistoryFile();
    // Every change of the collections, so that a snapshot copies only the
    // requests changed since the last one.
    void collectionsChanged(const ViewModelChange& change);
    // A copy of a request just put in, made off the main thread, for the
    // next snapshot to share (CollectionPieces::adopt).
    void adoptRequestPiece(std::shared_ptr<const APIRequestSpec> piece);
    // CollectionPieces::latestCopy.
    std::shared_ptr<const APIRequestSpec> latestRequestCopy(const tarn::UUID& id) const {
        return m_collectionPieces.latestCopy(id);
    }

private:
    // The log categories of the files (SavedFile order).
    static constexpr std::array<std::string_view, 2> logCategories{"workspace", "history"};
    // A date and time as the person reads it, in the local time zone:
    // "2026-12-13 14:05".
    static std::string localTimeText(std::chrono::system_clock::time_point time);

    // One write of the history file: the entries, or nothing to remove it.
    struct HistoryWrite {
        std::optional<std::vector<RequestHistoryEntry>> entries{};
    };
    // The files the savers write.
    enum class SavedFile { workspace, history };
    // What start-up reads from the stores.
    struct StoredState;

    // Any thread; the ports' start-up calls in their order.
    static StoredState readStores(WorkspaceStorePort& workspace, HistoryStorePort& history,
                                  std::stop_token stop = {});
    // A large save waits: starts its pause (anew after an edit) and its
    // longest delay, unless they run.
    void deferLargeSave(LargeSavePause pause);
    void cancelLargeSaveTimers();
    // How a save of `file` went (on the main thread): nothing when it was
    // written, else the failure's description, and the recovery copy that
    // holds the workspace meanwhile. The first failure of a streak is shown
    // as an error notice naming the copy, unless `told` (the notice of a file
    // kept aside said it); the saver keeps the data and the next save writes
    // it, which ends the streak.
    void saveFinished(SavedFile file, const std::optional<std::string>& failure,
                      const std::optional<std::filesystem::path>& recovery, bool told);
    // The outcome handler of a saver, for its own thread. It logs there, so
    // that a failure is on record even when the main thread no longer runs
    // (the last save at quit): the first failure of a streak and each one
    // whose reason differs from the one before, then how many failed once a
    // save succeeds.
    std::function<void(std::exception_ptr)> saveOutcomeHandler(SavedFile file);
    // At quit: keeps the workspace the last save could not write in a
    // recovery copy, and logs where (or that it could not, unless the loss is
    // left to the caller). Returns where, or why it could not.
    struct RecoveryOutcome {
        std::optional<std::filesystem::path> kept{};
        std::optional<std::string> failure{};
    };
    RecoveryOutcome keepRecoveryCopy(const QuillerWorkspaceSnapshot& unwritten,
                                     RecoveryLoss loss = RecoveryLoss::logged);
    // At quit, once the saves are written: a file that another program
    // replaced, wrote or removed since our last write would leave our last
    // edit in no file. Each is saved again (their version kept beside it).
    // Returns the versions kept so.
    std::vector<std::filesystem::path> saveAgainWhereChangedOutside();
    // What the person is told at quit: true when they keep the application.
    // `lossPossible`: quitting now may lose changes (see QuitQuestionPort).
    bool askToKeepOpen(const std::string& message, const std::string& quitLabel, bool lossPossible);
    // Once per run: secrets went to the private fallback file.
    void announceSecretsFallback(const std::filesystem::path& file);
    // A save kept the version of its file that another program had written;
    // the notice says whether ours was saved, and where it is when not.
    void announceChangedFiles(SavedFile file, const std::vector<std::filesystem::path>& kept,
                              const std::optional<std::string>& failure,
                              const std::optional<std::filesystem::path>& recovery);
    // What is said of our version after another program's was kept: saved,
    // or why not and where it is kept meanwhile.
    std::string oursAfterTheirsKept(SavedFile file, const std::optional<std::string>& failure,
                                    const std::optional<std::filesystem::path>& recovery) const;
    // What start-up found and the user should know: stored files that could
    // not be read and were set aside, recovery copies of earlier runs not
    // announced yet, and a data folder that takes no file.
    void announceFilesSetAside(const StoredState& stored);
    // Takes in what the stores hold: the workspace's lists and selection, the
    // history, the mock server's routes, the announcements, the secrets' read.
    void applyStoredState(StoredState stored);
    // The background read failed (no memory for a huge file): the stored
    // files stay untouched, and so they stay for the rest of the run.
    void storedStateFailed(const std::string& reason);
    // A toast naming stored files so large that their load takes a while.
    void announceLargeFiles(std::optional<std::uintmax_t> workspaceBytes,
                            std::optional<std::uintmax_t> historyBytes);

    QuillerViewModel& m_owner;
    // The start-up read of the stores when it runs in the background, and
    // whether saving is off for the run (that read failed: the files stay).
    tarn::BackgroundTask m_storesRead;
    bool m_savingDisabled = false;
    // A failure streak of each saved file is under way (SavedFile order).
    std::array<bool, 2> m_saveFailing{};
    // When the workspace was last written (the start until then): what a
    // quit that can write nothing loses is what was changed since.
    std::chrono::system_clock::time_point m_workspaceWrittenAt{};
    bool m_announcedSecretsFallback = false;
    // persist() was called since the last snapshot, and the job that takes
    // the next one is posted.
    bool m_workspaceSnapshotDue = false;
    bool m_workspaceSnapshotPosted = false;
    // The collections as the pieces of the snapshots: a snapshot copies only
    // the requests changed since the last one.
    CollectionPieces m_collectionPieces;
    // The pause and the longest delay of a large save that waits, and whether
    // it may go.
    std::optional<tarn::TimerToken> m_largeSavePause;
    std::optional<tarn::TimerToken> m_largeSaveDeadline;
    bool m_largeSaveReleased = false;
    std::unique_ptr<tarn::LatestSnapshotSaver<QuillerWorkspaceSnapshot>> m_workspaceSaver;
    std::unique_ptr<tarn::LatestSnapshotSaver<HistoryWrite>> m_historySaver;
    // Versions of the files that saves kept beside them while the quit's
    // saves run, as the savers' outcome handlers report them.
    struct KeptAtQuit {
        std::mutex lock;
        bool watching = false;
        std::vector<std::filesystem::path> kept;
    };
    std::shared_ptr<KeptAtQuit> m_keptAtQuit;
    // The workspace that the failing saves could not write: each failed save
    // refreshes its recovery copy, so that a crash loses nothing, and the
    // next save that succeeds ends it. The saver's writer and outcome
    // handler keep it, on whatever thread the saver writes.
    struct UnsavedWorkspace {
        std::mutex lock;
        std::optional<std::filesystem::path> recoveryCopy;
        std::optional<std::string> failure;
    };
    std::shared_ptr<UnsavedWorkspace> m_unsaved;
};

} // namespace quiller
