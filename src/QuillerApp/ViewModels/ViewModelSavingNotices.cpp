#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/ViewModels/ViewModelSaving.h"
#include "TarnKit/Utilities/TarnAppLogger.h"
#include "TarnKit/Utilities/TarnByteFormatter.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the saves tell the person of their files: very large ones, versions
// another program wrote and that were kept aside, secrets in the private
// fallback file.

namespace quiller {

void ViewModelSaving::announceLargeFiles(std::optional<std::uintmax_t> workspaceBytes,
                                         std::optional<std::uintmax_t> historyBytes) {
    const auto size = [](std::uintmax_t bytes) {
        return tarn::TarnByteFormatter::format(static_cast<std::int64_t>(bytes));
    };
    std::string message;
    if (workspaceBytes >= QuillerViewModel::unusuallyLargeFileBytes)
        message = m_owner.text("The workspace file is unusually large (" + size(*workspaceBytes) +
                                   "); it takes a while to load.",
                               "Çalışma alanı dosyası alışılmadık derecede büyük (" +
                                   size(*workspaceBytes) + "); yüklenmesi biraz sürer.");
    if (historyBytes >= QuillerViewModel::unusuallyLargeFileBytes) {
        if (!message.empty())
            message += ' ';
        message += m_owner.text("The history file is unusually large (" + size(*historyBytes) +
                                    "); only its newest entries are read.",
                                "Geçmiş dosyası alışılmadık derecede büyük (" +
                                    size(*historyBytes) + "); yalnızca en yeni kayıtları okunur.");
    }
    m_owner.m_logger.warn(message, "workspace");
    m_owner.showToast(message, ToastKind::info);
}

void ViewModelSaving::announceChangedFiles(SavedFile file,
                                           const std::vector<std::filesystem::path>& kept,
                                           const std::optional<std::string>& failure,
                                           const std::optional<std::filesystem::path>& recovery) {
    const std::string path = kept.back().string();
    for (const std::filesystem::path& copy : kept)
        m_owner.m_logger.warn("Another program changed the file; its version is kept as \"" +
                                  copy.string() + "\"",
                              logCategories[static_cast<std::size_t>(file)]);
    const std::string name = file == SavedFile::workspace ? "workspace.json" : "history.json";
    m_owner.showNotice(m_owner.text("Another program changed " + name +
                                        "; its version is kept as \"" + path + "\"",
                                    "Başka bir program " + name +
                                        " dosyasını değiştirdi; onun sürümü \"" + path +
                                        "\" olarak saklandı") +
                           oursAfterTheirsKept(file, failure, recovery),
                       ToastKind::error);
}

std::string
ViewModelSaving::oursAfterTheirsKept(SavedFile file, const std::optional<std::string>& failure,
                                     const std::optional<std::filesystem::path>& recovery) const {
    if (!failure)
        return m_owner.text(", and yours is saved.", ", sizinki kaydedildi.");
    if (recovery)
        return m_owner.text(
            ". Yours could not be saved (" + *failure +
                "); until a save succeeds, it is kept in \"" + recovery->string() + "\".",
            ". Sizinki kaydedilemedi (" + *failure + "); bir kayıt başarılı olana kadar \"" +
                recovery->string() + "\" dosyasında saklanıyor.");
    if (file == SavedFile::workspace)
        return m_owner.text(". Yours could not be saved (" + *failure +
                                "); it is kept and saved with the next edit.",
                            ". Sizinki kaydedilemedi (" + *failure +
                                "); korunuyor ve bir sonraki düzenlemede kaydedilecek.");
    return m_owner.text(". Yours could not be saved (" + *failure +
                            "); it is kept and saved with the next request.",
                        ". Sizinki kaydedilemedi (" + *failure +
                            "); korunuyor ve bir sonraki istekte kaydedilecek.");
}

void ViewModelSaving::announceSecretsFallback(const std::filesystem::path& file) {
    if (m_announcedSecretsFallback)
        return;
    m_announcedSecretsFallback = true;
    // Also when the keyring refused a secret or its prompt was dismissed:
    // the file takes every secret for the rest of the run.
    // Not a success: the values are on disk in clear until a keyring answers.
    m_owner.showNotice(
        m_owner.text("The system keyring did not store the secret values: they are in a private "
                     "file on disk, \"" +
                         file.string() + "\", until a keyring takes them.",
                     "Sistem anahtarlığı gizli değerleri saklamadı: değerler bir anahtarlık "
                     "onları alana kadar diskte özel bir dosyada, \"" +
                         file.string() + "\"."),
        ToastKind::error);
}

} // namespace quiller
