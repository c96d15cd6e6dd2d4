#include "QuillerApp/ViewModels/ViewModelJobs.h"

#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/Localization/TarnLanguagePreference.h"
#include "TarnKit/Localization/TarnText.h"
#include "TarnKit/Utilities/TarnAppLogger.h"

#include <new>
#include <utility>

namespace quiller {

std::string failureDescription(const std::exception& error) {
    if (dynamic_cast<const tarn::PlatformError*>(&error) != nullptr)
        return error.what();
    // In the interface language, as the platform words its own errors.
    const tarn::TarnLanguage language = tarn::language::current();
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
        return tarn::tarnText("There is not enough memory to finish the operation.",
                              "İşlemi bitirmek için yeterli bellek yok.", language);
    return tarn::tarnText("The operation failed unexpectedly.",
                          "İşlem beklenmedik biçimde başarısız oldu.", language);
}

std::string maskedFailureDescription(const tarn::TarnAppLogger& logger,
                                     const std::exception& error) {
    return logger.maskSecretValues(failureDescription(error));
}

std::string unknownFailureDescription() {
    return tarn::tarnText("Unknown error.", "Bilinmeyen hata.", tarn::language::current());
}

std::uint64_t ViewModelJobs::keep(std::size_t slot, std::function<void()> onStop) {
    const std::uint64_t generation = ++m_generation;
    m_jobs[slot] = Kept{{}, generation, true, std::move(onStop)};
    return generation;
}

void ViewModelJobs::setTask(std::size_t slot, tarn::BackgroundTask task) {
    m_jobs[slot].task = std::move(task);
}

bool ViewModelJobs::ends(std::size_t slot, std::uint64_t generation, bool& running) {
    Kept& kept = m_jobs[slot];
    if (kept.generation != generation)
        return false;
    running = kept.running;
    kept = Kept{};
    return true;
}

bool ViewModelJobs::isRunning(std::size_t slot) const {
    return m_jobs[slot].running;
}

bool ViewModelJobs::stop(std::size_t slot, std::function<void()>& onStop) {
    Kept& job = m_jobs[slot];
    if (!job.running)
        return false;
    job.task.requestStop();
    job.running = false;
    onStop = std::exchange(job.onStop, nullptr);
    return true;
}

void ViewModelJobs::requestStopAll() const {
    for (const Kept& job : m_jobs)
        job.task.requestStop();
}

bool ViewModelJobs::leave(std::size_t busy) {
    int& count = m_busyCounts[busy];
    if (count > 0)
        --count;
    return count == 0;
}

} // namespace quiller
