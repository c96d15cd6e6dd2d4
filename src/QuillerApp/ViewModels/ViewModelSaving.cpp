#include "QuillerApp/ViewModels/ViewModelSaving.h"

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/ViewModels/ViewModelJobTemplates.h"
#include "QuillerApp/ViewModels/ViewModelSecrets.h"
#include "TarnKit/Base/Numbers.h"
#include "TarnKit/Concurrency/LatestSnapshotSaver.h"
#include "TarnKit/Utilities/TarnAppLogger.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quiller {
namespace {

constexpr std::string_view kLogSubject[] = {"the workspace", "the request history"};

// The saves of one file since the last one that was written; touched only by
// the saver's outcome handler, which the saver calls one at a time.
struct SaveStreak {
    std::size_t failures = 0;
    std::string lastFailure;
};

} // namespace

std::string ViewModelSaving::localTimeText(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr)
        return tarn::numbers::formatInteger(static_cast<long long>(seconds));
    const auto two = [](int value) {
        return (value < 10 ? "0" : "") + tarn::numbers::formatInteger(value);
    };
    return tarn::numbers::formatInteger(local.tm_year + 1900) + "-" + two(local.tm_mon + 1) + "-" +
           two(local.tm_mday) + " " + two(local.tm_hour) + ":" + two(local.tm_min);
}

struct ViewModelSaving::StoredState {
    WorkspaceStorePort::DeferredLoad workspace{};
    // The loaded collections as the first snapshot's pieces, copied here off
    // the main thread; none for an empty list, which the starters replace.
    CollectionPieces::Pieces pieces{};
    std::optional<std::filesystem::path> workspaceCopy{};
    std::vector<RequestHistoryEntry> history{};
    std::optional<std::filesystem::path> historyCopy{};
    std::optional<std::filesystem::path> keychainCopy{};
    std::vector<RecoveryCopy> recoveryCopies{};
    std::optional<std::string> unwritableReason{};
};

ViewModelSaving::ViewModelSaving(QuillerViewModel& owner)
    : m_owner(owner), m_keptAtQuit(std::make_shared<KeptAtQuit>()),
      m_unsaved(std::make_shared<UnsavedWorkspace>()) {}

// The savers flush what they still hold: the owner's end has flushed already.
ViewModelSaving::~ViewModelSaving() = default;

void ViewModelSaving::start() {
    m_workspaceWrittenAt = m_owner.m_ports.clock->wallNow();

    m_workspaceSaver = std::make_unique<tarn::LatestSnapshotSaver<QuillerWorkspaceSnapshot>>(
        m_owner.m_ports.background,
        [store = m_owner.m_ports.workspaceStore,
         unsaved = m_unsaved](const QuillerWorkspaceSnapshot& snapshot) {
            try {
                store->saveSnapshot(snapshot);
            } catch (const std::exception& error) {
                // A crash before the next save that succeeds must lose
                // nothing: the copy holds every edit until then.
                std::optional<std::filesystem::path> copy;
                try {
                    copy = store->keepRecoveryCopy(snapshot);
                } catch (const std::exception&) {
                    // Said with the failure: the edits are in memory only.
                }
                const std::lock_guard lock(unsaved->lock);
                unsaved->recoveryCopy = std::move(copy);
                unsaved->failure = failureDescription(error);
                throw;
            }
            // The store removed the copy: the file holds everything.
            const std::lock_guard lock(unsaved->lock);
            unsaved->recoveryCopy.reset();
            unsaved->failure.reset();
        },
        // From the saver's thread: the snapshot that waited for the write.
        [this, post = m_owner.mainThreadPoster()] {
            post([this] { takeWorkspaceSnapshot(SnapshotTiming::whenSaverFree); });
        },
        saveOutcomeHandler(SavedFile::workspace));
    m_historySaver = std::make_unique<tarn::LatestSnapshotSaver<HistoryWrite>>(
        m_owner.m_ports.background,
        [store = m_owner.m_ports.historyStore](const HistoryWrite& write) {
            if (write.entries)
                store->save(*write.entries);
            else
                store->clear();
        },
        nullptr, saveOutcomeHandler(SavedFile::history));

    const std::optional<std::uintmax_t> workspaceBytes =
        m_owner.m_ports.workspaceStore->storedFileBytes();
    const std::optional<std::uintmax_t> historyBytes =
        m_owner.m_ports.historyStore->storedFileBytes();
    if (m_owner.m_ports.loadStoresInBackground) {
        // A workspace of hundreds of megabytes takes seconds to read: the
        // window shows meanwhile, and saves wait until it has landed.
        m_owner.m_isLoadingWorkspace = true;
        m_storesRead = m_owner.runJob(
            [workspace = m_owner.m_ports.workspaceStore, history = m_owner.m_ports.historyStore](
                std::stop_token stop) { return readStores(*workspace, *history, stop); },
            [this](StoredState stored) { applyStoredState(std::move(stored)); },
            [this](const JobFailure& failure) { storedStateFailed(failure.description); });
    } else {
        applyStoredState(
            readStores(*m_owner.m_ports.workspaceStore, *m_owner.m_ports.historyStore));
    }
    if (workspaceBytes >= QuillerViewModel::unusuallyLargeFileBytes ||
        historyBytes >= QuillerViewModel::unusuallyLargeFileBytes)
        m_owner.mainThreadPoster()([this, workspaceBytes, historyBytes] {
            announceLargeFiles(workspaceBytes, historyBytes);
        });
}

void ViewModelSaving::stop() {
    m_storesRead.requestStop();
}

void ViewModelSaving::collectionsChanged(const ViewModelChange& change) {
    m_collectionPieces.changed(change);
}

void ViewModelSaving::adoptRequestPiece(std::shared_ptr<const APIRequestSpec> piece) {
    m_collectionPieces.adopt(std::move(piece));
}

ViewModelSaving::StoredState ViewModelSaving::readStores(WorkspaceStorePort& workspace,
                                                         HistoryStorePort& history,
                                                         std::stop_token stop) {
    StoredState stored;
    // The keychain may be slow to answer, or never: its values follow.
    stored.workspace = workspace.loadDeferringSecrets();
    stored.pieces = CollectionPieces::piecesOf(stored.workspace.payload.collections);
    workspace.prepareSaving(stored.pieces, stop);
    stored.workspaceCopy = workspace.setUnreadableFileAside();
    stored.history = history.load();
    stored.historyCopy = history.setUnreadableFileAside();
    stored.keychainCopy = workspace.tidyKeychainFile();
    // Each copy is announced once: the toast follows at once.
    stored.recoveryCopies = workspace.recoveryCopies();
    if (!stored.recoveryCopies.empty())
        workspace.rememberAnnounced(stored.recoveryCopies);
    stored.unwritableReason = workspace.unwritableReason();
    return stored;
}

void ViewModelSaving::applyStoredState(StoredState stored) {
    QuillerWorkspacePayload& payload = stored.workspace.payload;
    std::vector<APIRequestCollection> collections = payload.collections.empty()
                                                        ? APIRequestCollection::starterCollections()
                                                        : std::move(payload.collections);
    std::optional<tarn::UUID> selectedCollectionID;
    std::optional<tarn::UUID> selectedRequestID;
    if (!collections.empty()) {
        selectedCollectionID = collections.front().id;
        if (!collections.front().requests.empty())
            selectedRequestID = collections.front().requests.front().id;
    }
    std::vector<APIEnvironmentProfile> environments =
        payload.environments.empty() ? APIEnvironmentProfile::defaultEnvironments()
                                     : std::move(payload.environments);
    // A saved identifier is kept even when no environment has it any more;
    // activeEnvironment() falls back to the first one.
    std::optional<tarn::UUID> activeEnvironmentID = payload.activeEnvironmentID;
    if (!activeEnvironmentID && !environments.empty())
        activeEnvironmentID = environments.front().id;

    // The selection follows the lists it points into, so that no observer
    // sees it point at nothing.
    m_owner.setCollections(std::move(collections));
    if (!stored.pieces.empty())
        m_collectionPieces.seed(std::move(stored.pieces));
    m_owner.setSelectedCollectionID(selectedCollectionID);
    m_owner.setSelectedRequestID(selectedRequestID);
    m_owner.setEnvironments(std::move(environments));
    m_owner.setActiveEnvironmentID(activeEnvironmentID);
    m_owner.shareSecretValues();
    m_owner.setMockRoutes(std::move(payload.mockRoutes));
    m_owner.setProxyPortText(tarn::numbers::formatInteger(payload.proxyPort));
    m_owner.setExecutionHistory(std::move(stored.history));
    // After construction, so that whoever observes the view model by then
    // sees the toast appear.
    const bool secretsToRead = stored.workspace.secretsToRead;
    if (stored.workspaceCopy || stored.historyCopy || stored.keychainCopy ||
        !stored.recoveryCopies.empty() || stored.unwritableReason) {
        // Only the findings travel on.
        stored.workspace = {};
        stored.pieces.clear();
        stored.history.clear();
        m_owner.mainThreadPoster()(
            [this, stored = std::move(stored)] { announceFilesSetAside(stored); });
    }

    m_owner.m_ports.mockServer->updateMockRoutes(m_owner.m_mockRoutes);
    if (m_owner.m_isLoadingWorkspace)
        m_owner.assign(m_owner.m_isLoadingWorkspace, false,
                       QuillerViewModelField::isLoadingWorkspace);
    if (secretsToRead)
        m_owner.m_secrets->readStoredSecrets();
}

void ViewModelSaving::storedStateFailed(const std::string& reason) {
    // Whatever it was, the files hold the user's work: nothing this run
    // shows may replace them.
    m_savingDisabled = true;
    m_owner.m_logger.error("The workspace and history could not be loaded (" + reason +
                               "); nothing is saved in this run",
                           "workspace");
    applyStoredState(StoredState{.workspace = {QuillerWorkspacePayload::defaults(), false}});
    m_owner.showNotice(
        m_owner.text("The workspace could not be loaded (" + reason +
                         "). Its file is left as it is, and changes made now are not saved.",
                     "Çalışma alanı yüklenemedi (" + reason +
                         "). Dosyası olduğu gibi bırakıldı; şimdi yapılan değişiklikler "
                         "kaydedilmeyecek."),
        ToastKind::error);
}

void ViewModelSaving::persist() {
    // Screens call this after every edit, a secret variable's included.
    m_owner.shareSecretValues();
    // Until the stored workspace has landed, what is here is not the user's
    // workspace: writing it would replace theirs.
    if (m_owner.m_isLoadingWorkspace || m_savingDisabled)
        return;
    // Screens call this on every keystroke: the snapshot waits for the end of
    // the turn and is taken once for every persist() of it.
    m_workspaceSnapshotDue = true;
    // A large save waits for a pause in the edits: this edit starts it anew.
    if (m_largeSavePause)
        deferLargeSave(LargeSavePause::restart);
    if (m_workspaceSnapshotPosted)
        return;
    m_workspaceSnapshotPosted = true;
    m_owner.m_ports.main->post(tarn::guarded(m_owner.m_alive, [this] {
        m_workspaceSnapshotPosted = false;
        takeWorkspaceSnapshot(SnapshotTiming::whenSaverFree);
    }));
}

void ViewModelSaving::takeWorkspaceSnapshot(SnapshotTiming timing) {
    if (!m_workspaceSnapshotDue)
        return;
    // A snapshot taken now would only wait behind the write and be replaced:
    // the saver calls back when it is done, and the snapshot is taken then.
    if (timing == SnapshotTiming::whenSaverFree && m_workspaceSaver->isBusy())
        return;
    // The changed requests are copied here, on the main thread: a body of
    // megabytes is not copied per keystroke, and its file is not rewritten
    // per keystroke either.
    if (timing == SnapshotTiming::whenSaverFree && !m_largeSaveReleased &&
        m_collectionPieces.changedBytes(m_owner.m_collections) >=
            QuillerViewModel::largeSaveBytes) {
        deferLargeSave(LargeSavePause::keep);
        return;
    }
    cancelLargeSaveTimers();
    m_largeSaveReleased = false;
    m_workspaceSnapshotDue = false;
    // The collections that did not change since the last snapshot are shared
    // with it, not copied; the rest of the workspace is small.
    m_workspaceSaver->submit(
        QuillerWorkspaceSnapshot{.collections = m_collectionPieces.take(m_owner.m_collections),
                                 .environments = m_owner.m_environments,
                                 .activeEnvironmentID = m_owner.m_activeEnvironmentID,
                                 .mockRoutes = m_owner.m_mockRoutes,
                                 .proxyPort = m_owner.portFromText(),
                                 .unknownSecretRows = m_owner.m_secrets->unknownRows()});
}

void ViewModelSaving::deferLargeSave(LargeSavePause pause) {
    const auto release = [this] {
        return tarn::guarded(m_owner.m_alive, [this] { releaseLargeSave(); });
    };
    if (m_largeSavePause && pause == LargeSavePause::restart) {
        m_owner.m_ports.main->cancel(*m_largeSavePause);
        m_largeSavePause.reset();
    }
    if (!m_largeSavePause)
        m_largeSavePause =
            m_owner.m_ports.main->postAfter(QuillerViewModel::largeSavePause, release());
    if (!m_largeSaveDeadline)
        m_largeSaveDeadline =
            m_owner.m_ports.main->postAfter(QuillerViewModel::largeSaveDelay, release());
}

void ViewModelSaving::releaseLargeSave() {
    if (!m_largeSavePause && !m_largeSaveDeadline)
        return;
    cancelLargeSaveTimers();
    m_largeSaveReleased = m_workspaceSnapshotDue;
    takeWorkspaceSnapshot(SnapshotTiming::whenSaverFree);
}

void ViewModelSaving::cancelLargeSaveTimers() {
    for (std::optional<tarn::TimerToken>* timer : {&m_largeSavePause, &m_largeSaveDeadline}) {
        if (*timer)
            m_owner.m_ports.main->cancel(**timer);
        timer->reset();
    }
}

void ViewModelSaving::saveHistory() {
    if (m_owner.m_isLoadingWorkspace || m_savingDisabled)
        return;
    m_historySaver->submit(HistoryWrite{m_owner.m_executionHistory});
}

void ViewModelSaving::clearHistoryFile() {
    if (!m_savingDisabled)
        m_historySaver->submit(HistoryWrite{});
}

std::function<void(std::exception_ptr)> ViewModelSaving::saveOutcomeHandler(SavedFile file) {
    // Runs on the saver's thread, right after the store's call. The logger
    // outlives the view model, whose destructor waits for the last save.
    return [this, file, post = m_owner.mainThreadPoster(), store = m_owner.m_ports.workspaceStore,
            history = m_owner.m_ports.historyStore, logger = &m_owner.m_logger,
            streak = std::make_shared<SaveStreak>(), keptAtQuit = m_keptAtQuit,
            unsaved = m_unsaved](std::exception_ptr failure) {
        const auto index = static_cast<std::size_t>(file);
        std::optional<std::string> description;
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                description = failureDescription(error);
            } catch (...) {
                description = "The operation failed unexpectedly.";
            }
            // A disk that stays full fails every save alike: one line says it.
            if (++streak->failures == 1 || *description != streak->lastFailure)
                logger->error("Saving " + std::string(kLogSubject[index]) +
                                  " failed: " + *description,
                              logCategories[index]);
            streak->lastFailure = *description;
        } else if (streak->failures > 0) {
            logger->info(
                "Saving " + std::string(kLogSubject[index]) + " works again after " +
                    tarn::numbers::formatInteger(static_cast<long long>(streak->failures)) +
                    " failed saves",
                logCategories[index]);
            *streak = SaveStreak{};
        }
        std::optional<std::filesystem::path> fallback;
        std::optional<std::filesystem::path> recovery;
        std::vector<StoredSecret> places;
        std::vector<std::filesystem::path> changed;
        std::vector<std::filesystem::path> keychainAside;
        if (file == SavedFile::workspace) {
            if (!failure)
                fallback = store->secretsFallbackFile();
            places = store->secretPlaces();
            changed = store->takeChangedFilesKept();
            keychainAside = store->takeKeychainFilesSetAside();
            if (failure) {
                const std::lock_guard lock(unsaved->lock);
                recovery = unsaved->recoveryCopy;
            }
        } else {
            changed = history->takeChangedFilesKept();
        }
        if (!changed.empty()) {
            const std::lock_guard lock(keptAtQuit->lock);
            if (keptAtQuit->watching)
                keptAtQuit->kept.insert(keptAtQuit->kept.end(), changed.begin(), changed.end());
        }
        post([this, file, description, fallback, recovery, places = std::move(places),
              changed = std::move(changed), keychainAside = std::move(keychainAside)] {
            // One notice says both what was kept of theirs and how ours went.
            if (!changed.empty())
                announceChangedFiles(file, changed, description, recovery);
            saveFinished(file, description, recovery, !changed.empty());
            m_owner.m_secrets->secretPlacesKnown(places);
            // Told as the one found at start-up is.
            if (!keychainAside.empty())
                announceFilesSetAside(StoredState{.keychainCopy = keychainAside.back()});
            if (fallback)
                announceSecretsFallback(*fallback);
        });
    };
}

void ViewModelSaving::saveFinished(SavedFile file, const std::optional<std::string>& failure,
                                   const std::optional<std::filesystem::path>& recovery,
                                   bool told) {
    bool& failing = m_saveFailing[static_cast<std::size_t>(file)];
    if (!failure) {
        failing = false;
        if (file == SavedFile::workspace)
            m_workspaceWrittenAt = m_owner.m_ports.clock->wallNow();
        return;
    }
    if (failing)
        return;
    failing = true;
    if (told)
        return;
    if (file == SavedFile::workspace) {
        // A notice, not a toast: until a save succeeds, the copy it names is
        // where the edits are.
        if (recovery)
            m_owner.showNotice(
                m_owner.text("The workspace could not be saved (" + *failure +
                                 "). Until a save succeeds, your changes are kept in \"" +
                                 recovery->string() + "\".",
                             "Çalışma alanı kaydedilemedi (" + *failure +
                                 "). Bir kayıt başarılı olana kadar değişiklikleriniz \"" +
                                 recovery->string() + "\" dosyasında saklanıyor."),
                ToastKind::error);
        else
            m_owner.showNotice(
                m_owner.text("The workspace could not be saved (" + *failure +
                                 "). Your changes are kept and saved with the next edit.",
                             "Çalışma alanı kaydedilemedi (" + *failure +
                                 "). Değişiklikleriniz korunuyor ve bir sonraki düzenlemede "
                                 "kaydedilecek."),
                ToastKind::error);
    } else {
        m_owner.showToast(
            m_owner.text("The request history could not be saved (" + *failure +
                             "). It is kept and saved with the next request.",
                         "İstek geçmişi kaydedilemedi (" + *failure +
                             "). Geçmiş korunuyor ve bir sonraki istekte kaydedilecek."),
            ToastKind::error);
    }
}

void ViewModelSaving::announceFilesSetAside(const StoredState& stored) {
    // One toast for all, or each would hide the one before at once. Unsaved
    // changes first: they are what a cut toast must not lose.
    std::string message;
    const auto add = [&](const std::string& sentence) {
        if (!message.empty())
            message += ' ';
        message += sentence;
    };
    if (!stored.recoveryCopies.empty()) {
        const RecoveryCopy& newest = stored.recoveryCopies.back();
        const std::string when = localTimeText(newest.written);
        const std::string path = newest.path.string();
        add(m_owner.text("Quiller could not save the workspace when it quit on " + when +
                             "; the unsaved workspace is kept in \"" + path + "\".",
                         "Quiller " + when + " tarihinde kapanırken çalışma alanını kaydedemedi; " +
                             "kaydedilmemiş çalışma alanı \"" + path +
                             "\" dosyasında saklanıyor."));
        // The toast names the newest; the log names them all.
        for (const RecoveryCopy& copy : stored.recoveryCopies)
            m_owner.m_logger.warn("A recovery copy of the workspace from " +
                                      localTimeText(copy.written) + " is kept in \"" +
                                      copy.path.string() + "\"",
                                  logCategories[0]);
    }
    if (stored.workspaceCopy)
        add(m_owner.text("The workspace file could not be read; it is kept as \"" +
                             stored.workspaceCopy->string() + "\".",
                         "Çalışma alanı dosyası okunamadı; \"" + stored.workspaceCopy->string() +
                             "\" olarak saklanıyor."));
    if (stored.historyCopy)
        add(m_owner.text("The history file could not be read; it is kept as \"" +
                             stored.historyCopy->string() + "\".",
                         "Geçmiş dosyası okunamadı; \"" + stored.historyCopy->string() +
                             "\" olarak saklanıyor."));
    if (stored.keychainCopy)
        add(m_owner.text("The private keychain file could not be read; it is kept as \"" +
                             stored.keychainCopy->string() + "\".",
                         "Özel anahtarlık dosyası okunamadı; \"" + stored.keychainCopy->string() +
                             "\" olarak saklanıyor."));
    // Last: a file set aside and left in place says as much, and the saves
    // that fail say it again, each with its reason.
    if (stored.unwritableReason) {
        m_owner.m_logger.error("The workspace cannot be saved in its folder (" +
                                   *stored.unwritableReason + ")",
                               logCategories[0]);
        add(m_owner.text("Quiller cannot save in its data folder (" + *stored.unwritableReason +
                             "); changes are not kept until it can.",
                         "Quiller veri klasörüne kaydedemiyor (" + *stored.unwritableReason +
                             "); kaydedebilene kadar değişiklikler saklanmıyor."));
    }
    if (!message.empty())
        m_owner.showNotice(message, ToastKind::error);
}

} // namespace quiller
