// What the user hears of the files: saves that fail, stored files set aside at
// start-up, and secrets kept in the private fallback file.

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "TarnKit/Platform/Numbers.h"
#include "TarnKit/Platform/PlatformError.h"
#include "TarnKit/Utilities/TarnAppLogger.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace quiller {
namespace {

constexpr std::string_view kLogCategory[] = {"workspace", "history"};
constexpr std::string_view kLogSubject[] = {"the workspace", "the request history"};

// A date and time as the person reads it, in the local time zone:
// "2026-12-13 14:05".
std::string localTimeText(std::chrono::system_clock::time_point time) {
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

// The saves of one file since the last one that was written; touched only by
// the saver's outcome handler, which the saver calls one at a time.
struct SaveStreak {
    std::size_t failures = 0;
    std::string lastFailure;
};

} // namespace

std::string QuillerViewModel::failureDescription(const std::exception& error) {
    if (dynamic_cast<const tarn::PlatformError*>(&error) != nullptr)
        return error.what();
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
        return "There is not enough memory to finish the operation.";
    return "The operation failed unexpectedly.";
}

std::function<void(std::exception_ptr)> QuillerViewModel::saveOutcomeHandler(SavedFile file) {
    // Runs on the saver's thread, right after the store's call. The logger
    // outlives the view model, whose destructor waits for the last save.
    return [this, file, post = mainThreadPoster(), store = m_ports.workspaceStore,
            history = m_ports.historyStore, logger = &m_logger,
            streak = std::make_shared<SaveStreak>()](std::exception_ptr failure) {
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
                              kLogCategory[index]);
            streak->lastFailure = *description;
        } else if (streak->failures > 0) {
            logger->info(
                "Saving " + std::string(kLogSubject[index]) + " works again after " +
                    tarn::numbers::formatInteger(static_cast<long long>(streak->failures)) +
                    " failed saves",
                kLogCategory[index]);
            *streak = SaveStreak{};
        }
        std::optional<std::filesystem::path> fallback;
        std::vector<StoredSecret> places;
        std::vector<std::filesystem::path> changed;
        if (file == SavedFile::workspace) {
            if (!failure)
                fallback = store->secretsFallbackFile();
            places = store->secretPlaces();
            changed = store->takeChangedFilesKept();
        } else {
            changed = history->takeChangedFilesKept();
        }
        post([this, file, description, fallback, places = std::move(places),
              changed = std::move(changed)] {
            saveFinished(file, description);
            secretPlacesKnown(places);
            if (fallback)
                announceSecretsFallback(*fallback);
            if (!changed.empty())
                announceChangedFiles(file, changed);
        });
    };
}

void QuillerViewModel::saveFinished(SavedFile file, const std::optional<std::string>& failure) {
    bool& failing = m_saveFailing[static_cast<std::size_t>(file)];
    if (!failure) {
        failing = false;
        if (file == SavedFile::workspace)
            m_workspaceWrittenAt = m_ports.clock->wallNow();
        return;
    }
    if (failing)
        return;
    failing = true;
    if (file == SavedFile::workspace) {
        showToast(text("The workspace could not be saved (" + *failure +
                           "). Your changes are kept and saved with the next edit.",
                       "Çalışma alanı kaydedilemedi (" + *failure +
                           "). Değişiklikleriniz korunuyor ve bir sonraki düzenlemede "
                           "kaydedilecek."),
                  true);
    } else {
        showToast(text("The request history could not be saved (" + *failure +
                           "). It is kept and saved with the next request.",
                       "İstek geçmişi kaydedilemedi (" + *failure +
                           "). Geçmiş korunuyor ve bir sonraki istekte kaydedilecek."),
                  true);
    }
}

std::optional<std::string>
QuillerViewModel::keepRecoveryCopy(const QuillerWorkspaceSnapshot& unwritten, RecoveryLoss loss) {
    try {
        const std::filesystem::path kept = m_ports.workspaceStore->keepRecoveryCopy(unwritten);
        m_logger.error("The workspace could not be saved at quit; what it held is kept in \"" +
                           kept.string() + "\"",
                       kLogCategory[0]);
        return std::nullopt;
    } catch (const std::exception& error) {
        const std::string reason = failureDescription(error);
        if (loss == RecoveryLoss::logged)
            m_logger.error(
                "The workspace could not be saved at quit, nor kept in a recovery copy (" + reason +
                    "); its last changes are lost",
                kLogCategory[0]);
        return reason;
    }
}

bool QuillerViewModel::mayQuit() {
    stopJob(JobKind::send);
    // Quitting never waits on a keyring prompt (for the rest of the run, even
    // should the person stay): such a secret goes to the private file.
    m_ports.workspaceStore->stopWaitingForKeychain();
    takeWorkspaceSnapshot(SnapshotTiming::atOnce);
    m_workspaceSaver->flush();
    m_historySaver->flush();
    std::optional<QuillerWorkspaceSnapshot> unwritten = m_workspaceSaver->takeUnwritten();
    const std::optional<std::string> workspaceLost =
        unwritten ? keepRecoveryCopy(*unwritten, RecoveryLoss::leftToCaller) : std::nullopt;
    const bool historyLost = m_historySaver->hasUnwritten();
    if (!workspaceLost && !historyLost)
        return true;

    std::string what;
    if (workspaceLost)
        what = text("the changes to the workspace since " + localTimeText(m_workspaceWrittenAt),
                    localTimeText(m_workspaceWrittenAt) +
                        " sonrasında çalışma alanında yapılan değişiklikler");
    if (historyLost) {
        if (!what.empty())
            what += text(" and ", " ve ");
        what +=
            text("the newest entries of the request history", "istek geçmişinin en yeni kayıtları");
    }
    const std::string reason =
        workspaceLost ? *workspaceLost
                      : text("the history file cannot be written", "geçmiş dosyası yazılamıyor");
    const QuitQuestionPort::Question question{
        .message =
            text("Quiller cannot save anything (" + reason + "). Quitting now loses " + what +
                     ". Keep Quiller open, free some space, then quit again.",
                 "Quiller hiçbir şeyi kaydedemiyor (" + reason + "). Şimdi çıkılırsa " + what +
                     " kaybolur. Quiller'ı açık tutun, biraz yer açın ve yeniden çıkın."),
        .keepOpenLabel = text("Keep Open", "Açık Tut"),
        .quitLabel = text("Quit and Lose Changes", "Çık ve Değişiklikleri Kaybet")};
    if (m_ports.quitQuestion && m_ports.quitQuestion->keepOpen(question)) {
        // Nothing is lost: the workspace in memory is saved with the next
        // edit or at the next quit; the history's saver keeps its own.
        if (unwritten)
            m_workspaceSnapshotDue = true;
        m_logger.warn("Quitting was put off: nothing could be saved (" + reason + ")",
                      kLogCategory[0]);
        return false;
    }
    if (workspaceLost)
        m_logger.error("The workspace could not be saved at quit, nor kept in a recovery copy (" +
                           *workspaceLost + "); its last changes are lost",
                       kLogCategory[0]);
    return true;
}

void QuillerViewModel::announceFilesSetAside(const StoredState& stored) {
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
        add(text("Quiller could not save the workspace when it quit on " + when +
                     "; the unsaved workspace is kept in \"" + path + "\".",
                 "Quiller " + when + " tarihinde kapanırken çalışma alanını kaydedemedi; " +
                     "kaydedilmemiş çalışma alanı \"" + path + "\" dosyasında saklanıyor."));
        // The toast names the newest; the log names them all.
        for (const RecoveryCopy& copy : stored.recoveryCopies)
            m_logger.warn("A recovery copy of the workspace from " + localTimeText(copy.written) +
                              " is kept in \"" + copy.path.string() + "\"",
                          kLogCategory[0]);
    }
    if (stored.workspaceCopy)
        add(text("The workspace file could not be read; it is kept as \"" +
                     stored.workspaceCopy->string() + "\".",
                 "Çalışma alanı dosyası okunamadı; \"" + stored.workspaceCopy->string() +
                     "\" olarak saklanıyor."));
    if (stored.historyCopy)
        add(text("The history file could not be read; it is kept as \"" +
                     stored.historyCopy->string() + "\".",
                 "Geçmiş dosyası okunamadı; \"" + stored.historyCopy->string() +
                     "\" olarak saklanıyor."));
    if (stored.keychainCopy)
        add(text("The private keychain file could not be read; it is kept as \"" +
                     stored.keychainCopy->string() + "\".",
                 "Özel anahtarlık dosyası okunamadı; \"" + stored.keychainCopy->string() +
                     "\" olarak saklanıyor."));
    // Last: a file set aside and left in place says as much, and the saves
    // that fail say it again, each with its reason.
    if (stored.unwritableReason) {
        m_logger.error("The workspace cannot be saved in its folder (" + *stored.unwritableReason +
                           ")",
                       kLogCategory[0]);
        add(text("Quiller cannot save in its data folder (" + *stored.unwritableReason +
                     "); changes are not kept until it can.",
                 "Quiller veri klasörüne kaydedemiyor (" + *stored.unwritableReason +
                     "); kaydedebilene kadar değişiklikler saklanmıyor."));
    }
    if (!message.empty())
        showToast(message, true);
}

void QuillerViewModel::announceChangedFiles(SavedFile file,
                                            const std::vector<std::filesystem::path>& kept) {
    const std::string path = kept.back().string();
    for (const std::filesystem::path& copy : kept)
        m_logger.warn("Another program changed the file; its version is kept as \"" +
                          copy.string() + "\"",
                      kLogCategory[static_cast<std::size_t>(file)]);
    if (file == SavedFile::workspace)
        showToast(text("Another program changed workspace.json; its version is kept as \"" + path +
                           "\", and yours is saved.",
                       "Başka bir program workspace.json dosyasını değiştirdi; onun sürümü \"" +
                           path + "\" olarak saklandı, sizinki kaydedildi."),
                  true);
    else
        showToast(text("Another program changed history.json; its version is kept as \"" + path +
                           "\", and yours is saved.",
                       "Başka bir program history.json dosyasını değiştirdi; onun sürümü \"" +
                           path + "\" olarak saklandı, sizinki kaydedildi."),
                  true);
}

void QuillerViewModel::announceSecretsFallback(const std::filesystem::path& file) {
    if (m_announcedSecretsFallback)
        return;
    m_announcedSecretsFallback = true;
    // Also when the keyring refused a secret or its prompt was dismissed:
    // the file takes every secret for the rest of the run.
    // Not a success: the values are on disk in clear until a keyring answers.
    showToast(text("The system keyring did not store the secret values: they are in a private "
                   "file on disk, \"" +
                       file.string() + "\", until a keyring takes them.",
                   "Sistem anahtarlığı gizli değerleri saklamadı: değerler bir anahtarlık "
                   "onları alana kadar diskte özel bir dosyada, \"" +
                       file.string() + "\"."),
              true);
}

} // namespace quiller
