#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/ViewModels/ViewModelJobs.h"
#include "QuillerApp/ViewModels/ViewModelSaving.h"
#include "TarnKit/Concurrency/LatestSnapshotSaver.h"
#include "TarnKit/Utilities/TarnAppLogger.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The saving side of quitting: the last saves, the files another program
// changed since, the recovery copy and what the person is asked.

namespace quiller {
namespace {

// The stored file whose version another program wrote, from the name of the
// copy kept of it: "workspace.json" of "workspace.json.changed-<time>".
std::string storedFileName(const std::filesystem::path& kept) {
    const std::string name = kept.filename().string();
    return name.substr(0, name.find(".changed-"));
}

} // namespace

void ViewModelSaving::flushSaves() {
    // Quitting never waits on a keyring prompt: such a secret goes to the
    // private file.
    m_owner.m_ports.workspaceStore->stopWaitingForKeychain();
    takeWorkspaceSnapshot(SnapshotTiming::atOnce);
    m_workspaceSaver->flush();
    m_historySaver->flush();
    (void)saveAgainWhereChangedOutside();
    // Nothing tries again after this: what the last save could not write is
    // kept aside for the next start to name.
    if (std::optional<QuillerWorkspaceSnapshot> unwritten = m_workspaceSaver->takeUnwritten())
        (void)keepRecoveryCopy(*unwritten);
}

std::vector<std::filesystem::path> ViewModelSaving::saveAgainWhereChangedOutside() {
    if (m_savingDisabled || m_owner.m_isLoadingWorkspace)
        return {};
    // A save that failed is the recovery copy's, not this.
    const bool workspace = !m_workspaceSaver->hasUnwritten() &&
                           m_owner.m_ports.workspaceStore->fileChangedSinceLastWrite();
    const bool history = !m_historySaver->hasUnwritten() &&
                         m_owner.m_ports.historyStore->fileChangedSinceLastWrite();
    if (!workspace && !history)
        return {};
    {
        const std::lock_guard lock(m_keptAtQuit->lock);
        m_keptAtQuit->watching = true;
        m_keptAtQuit->kept.clear();
    }
    if (workspace) {
        m_owner.m_logger.warn("The workspace file changed outside Quiller since its last save; "
                              "it is saved again at quit",
                              logCategories[0]);
        m_workspaceSnapshotDue = true;
        takeWorkspaceSnapshot(SnapshotTiming::atOnce);
        m_workspaceSaver->flush();
    }
    if (history) {
        m_owner.m_logger.warn("The history file changed outside Quiller since its last save; "
                              "it is saved again at quit",
                              logCategories[1]);
        m_historySaver->submit(HistoryWrite{m_owner.m_executionHistory});
        m_historySaver->flush();
    }
    const std::lock_guard lock(m_keptAtQuit->lock);
    m_keptAtQuit->watching = false;
    return std::exchange(m_keptAtQuit->kept, {});
}

bool ViewModelSaving::askToKeepOpen(const std::string& message, const std::string& quitLabel,
                                    bool lossPossible) {
    return m_owner.m_ports.quitQuestion &&
           m_owner.m_ports.quitQuestion->keepOpen(
               QuitQuestionPort::Question{.message = message,
                                          .keepOpenLabel = m_owner.text("Keep Open", "Açık Tut"),
                                          .quitLabel = quitLabel,
                                          .lossPossible = lossPossible});
}

ViewModelSaving::RecoveryOutcome
ViewModelSaving::keepRecoveryCopy(const QuillerWorkspaceSnapshot& unwritten, RecoveryLoss loss) {
    try {
        std::filesystem::path kept = m_owner.m_ports.workspaceStore->keepRecoveryCopy(unwritten);
        m_owner.m_logger.error(
            "The workspace could not be saved at quit; what it held is kept in \"" + kept.string() +
                "\"",
            logCategories[0]);
        return {.kept = std::move(kept)};
    } catch (const std::exception& error) {
        const std::string reason = failureDescription(error);
        if (loss == RecoveryLoss::logged)
            m_owner.m_logger.error(
                "The workspace could not be saved at quit, nor kept in a recovery copy (" + reason +
                    "); its last changes are lost",
                logCategories[0]);
        return {.failure = reason};
    }
}

bool ViewModelSaving::mayQuit() {
    m_owner.stopJob(QuillerViewModel::JobKind::send);
    // Quitting never waits on a keyring prompt (for the rest of the run, even
    // should the person stay): such a secret goes to the private file.
    m_owner.m_ports.workspaceStore->stopWaitingForKeychain();
    takeWorkspaceSnapshot(SnapshotTiming::atOnce);
    m_workspaceSaver->flush();
    m_historySaver->flush();
    const std::vector<std::filesystem::path> keptTheirs = saveAgainWhereChangedOutside();
    std::optional<QuillerWorkspaceSnapshot> unwritten = m_workspaceSaver->takeUnwritten();
    const RecoveryOutcome recovery =
        unwritten ? keepRecoveryCopy(*unwritten, RecoveryLoss::leftToCaller) : RecoveryOutcome{};
    const std::optional<std::string>& workspaceLost = recovery.failure;
    const bool historyLost = m_historySaver->hasUnwritten();
    // The person stays: the workspace in memory is saved with the next edit
    // or at the next quit.
    const auto keptOpen = [&](const std::string& why) {
        if (unwritten)
            m_workspaceSnapshotDue = true;
        m_owner.m_logger.warn("Quitting was put off: " + why, logCategories[0]);
        return false;
    };
    if (!workspaceLost && !historyLost) {
        // A copy in a folder that logout empties is a loss postponed.
        if (recovery.kept && m_owner.m_ports.workspaceStore->lastsOnlyThisSession(*recovery.kept)) {
            const std::string path = recovery.kept->string();
            if (askToKeepOpen(
                    m_owner.text(
                        "Quiller could not save the workspace in its data folder. The "
                        "unsaved workspace is kept in \"" +
                            path +
                            "\", which does not survive logging out or a restart. Keep "
                            "Quiller open, free some space, then quit again.",
                        "Quiller çalışma alanını veri klasörüne kaydedemedi. Kaydedilmemiş "
                        "çalışma alanı \"" +
                            path +
                            "\" dosyasında saklanıyor; bu dosya oturum kapatıldığında ya da "
                            "yeniden başlatıldığında silinir. Quiller'ı açık tutun, biraz "
                            "yer açın ve yeniden çıkın."),
                    m_owner.text("Quit", "Çık"), true))
                return keptOpen("the recovery copy \"" + path + "\" lasts only this session");
        }
        if (!keptTheirs.empty()) {
            const std::string path = keptTheirs.back().string();
            const std::string file = storedFileName(keptTheirs.back());
            // Ours is saved, or in a recovery copy that lasts: told, but
            // nothing is lost by quitting (a session that ends does not wait).
            std::optional<std::string> failure;
            if (recovery.kept) {
                const std::lock_guard lock(m_unsaved->lock);
                failure = m_unsaved->failure.value_or(
                    m_owner.text("the file could not be written", "dosya yazılamadı"));
            }
            const SavedFile saved =
                file == "history.json" ? SavedFile::history : SavedFile::workspace;
            if (askToKeepOpen(
                    m_owner.text("Another program changed " + file +
                                     " since Quiller last saved it; its version is kept as \"" +
                                     path + "\"",
                                 "Başka bir program " + file +
                                     " dosyasını Quiller son kaydettiğinden beri değiştirdi; onun "
                                     "sürümü \"" +
                                     path + "\" olarak saklandı") +
                        oursAfterTheirsKept(saved, failure, recovery.kept),
                    m_owner.text("Quit", "Çık"), false))
                return keptOpen("another program's version is kept as \"" + path + "\"");
        }
        return true;
    }

    std::string what;
    if (workspaceLost)
        what = m_owner.text("the changes to the workspace since " +
                                localTimeText(m_workspaceWrittenAt),
                            localTimeText(m_workspaceWrittenAt) +
                                " sonrasında çalışma alanında yapılan değişiklikler");
    if (historyLost) {
        if (!what.empty())
            what += m_owner.text(" and ", " ve ");
        what += m_owner.text("the newest entries of the request history",
                             "istek geçmişinin en yeni kayıtları");
    }
    const std::string reason = workspaceLost ? *workspaceLost
                                             : m_owner.text("the history file cannot be written",
                                                            "geçmiş dosyası yazılamıyor");
    // Nothing is lost when the person stays: the history's saver keeps its
    // own.
    if (askToKeepOpen(
            m_owner.text("Quiller cannot save anything (" + reason + "). Quitting now loses " +
                             what + ". Keep Quiller open, free some space, then quit again.",
                         "Quiller hiçbir şeyi kaydedemiyor (" + reason + "). Şimdi çıkılırsa " +
                             what +
                             " kaybolur. Quiller'ı açık tutun, biraz yer açın ve yeniden çıkın."),
            m_owner.text("Quit and Lose Changes", "Çık ve Değişiklikleri Kaybet"), true))
        return keptOpen("nothing could be saved (" + reason + ")");
    if (workspaceLost)
        m_owner.m_logger.error(
            "The workspace could not be saved at quit, nor kept in a recovery copy (" +
                *workspaceLost + "); its last changes are lost",
            logCategories[0]);
    return true;
}

} // namespace quiller
