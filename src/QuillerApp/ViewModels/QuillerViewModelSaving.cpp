// What the user hears of the files: saves that fail, stored files set aside at
// start-up, and secrets kept in the private fallback file.

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "TarnKit/Platform/Numbers.h"
#include "TarnKit/Platform/PlatformError.h"
#include "TarnKit/Utilities/TarnAppLogger.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace quiller {
namespace {

constexpr std::string_view kLogCategory[] = {"workspace", "history"};
constexpr std::string_view kLogSubject[] = {"the workspace", "the request history"};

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
    return
        [this, file, post = mainThreadPoster(), store = m_ports.workspaceStore, logger = &m_logger,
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
            if (file == SavedFile::workspace) {
                if (!failure)
                    fallback = store->secretsFallbackFile();
                places = store->secretPlaces();
            }
            post([this, file, description, fallback, places = std::move(places)] {
                saveFinished(file, description);
                secretPlacesKnown(places);
                if (fallback)
                    announceSecretsFallback(*fallback);
            });
        };
}

void QuillerViewModel::saveFinished(SavedFile file, const std::optional<std::string>& failure) {
    bool& failing = m_saveFailing[static_cast<std::size_t>(file)];
    if (!failure) {
        failing = false;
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

void QuillerViewModel::keepRecoveryCopy(const QuillerWorkspaceSnapshot& unwritten) {
    try {
        const std::filesystem::path kept = m_ports.workspaceStore->keepRecoveryCopy(unwritten);
        m_logger.error("The workspace could not be saved at quit; what it held is kept in \"" +
                           kept.string() + "\"",
                       kLogCategory[0]);
    } catch (const std::exception& error) {
        m_logger.error("The workspace could not be saved at quit, nor kept in a recovery copy (" +
                           failureDescription(error) + "); its last changes are lost",
                       kLogCategory[0]);
    }
}

void QuillerViewModel::announceFilesSetAside(
    const std::optional<std::filesystem::path>& workspaceCopy,
    const std::optional<std::filesystem::path>& historyCopy,
    const std::vector<std::filesystem::path>& recoveryCopies) {
    // One toast for all, or each would hide the one before at once. Unsaved
    // changes first: they are what a cut toast must not lose.
    std::string message;
    if (!recoveryCopies.empty()) {
        const std::string newest = recoveryCopies.back().string();
        message = text("Quiller could not save the workspace when it last quit; the unsaved "
                       "workspace is kept in \"" +
                           newest + "\".",
                       "Quiller son kapanışında çalışma alanını kaydedemedi; kaydedilmemiş "
                       "çalışma alanı \"" +
                           newest + "\" dosyasında saklanıyor.");
    }
    if (workspaceCopy) {
        if (!message.empty())
            message += ' ';
        message += text("The workspace file could not be read; it is kept as \"" +
                            workspaceCopy->string() + "\".",
                        "Çalışma alanı dosyası okunamadı; \"" + workspaceCopy->string() +
                            "\" olarak saklanıyor.");
    }
    if (historyCopy) {
        if (!message.empty())
            message += ' ';
        message += text(
            "The history file could not be read; it is kept as \"" + historyCopy->string() + "\".",
            "Geçmiş dosyası okunamadı; \"" + historyCopy->string() + "\" olarak saklanıyor.");
    }
    if (!message.empty())
        showToast(message, true);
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
