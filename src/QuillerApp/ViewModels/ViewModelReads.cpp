#include "QuillerApp/ViewModels/ViewModelReads.h"

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "TarnKit/Text/UnicodeText.h"

#include <exception>
#include <stop_token>
#include <utility>

namespace quiller {

ViewModelReads::ViewModelReads(QuillerViewModel& owner) : m_owner(owner) {}

void ViewModelReads::responsesChanged() {
    m_responseDiff.reset();
    m_responseDiffListing.reset();
    ++m_diffRead.generation;
    m_diffRead.pending = false;
}

bool ViewModelReads::copyWhenRead() {
    if (!m_jsonPathRead.pending)
        return false;
    m_jsonPathRead.copyWhenRead = true;
    return true;
}

std::optional<std::string> ViewModelReads::jsonPathResult() const {
    if (!m_jsonPathResult) {
        if (!m_owner.m_latestResponse ||
            tarn::text::trimmingWhitespace(m_owner.m_jsonPathQuery).empty())
            m_jsonPathResult.emplace(std::nullopt);
        else if (m_owner.m_latestResponse->bodyData.size() >=
                 QuillerViewModel::readInBackgroundFrom)
            return std::nullopt; // only its background read computes it
        else
            m_jsonPathResult.emplace(JSONInspectorEngine::extractJSONPath(
                m_owner.m_jsonPathQuery, m_owner.m_latestResponse->bodyData.str()));
    }
    return *m_jsonPathResult;
}

template <class Result>
void ViewModelReads::readInBackground(BackgroundRead& read, std::function<Result()> compute,
                                      std::function<void(Result)> keep,
                                      void (ViewModelReads::*again)(),
                                      QuillerViewModelField field) {
    const auto landed = [this, &read, keep = std::move(keep), again,
                         field](std::uint64_t generation, std::optional<Result> result) {
        read.running = false;
        // A copy that waited for the read is made once nothing is pending.
        const auto copyIfAsked = [this, &read] {
            if (std::exchange(read.copyWhenRead, false))
                m_owner.copyResponseBody();
        };
        if (!read.pending) {
            copyIfAsked();
            return;
        }
        if (generation != read.generation) {
            (this->*again)();
            return;
        }
        read.pending = false;
        // A read that failed (out of memory) leaves the value to be
        // computed where it is asked for, as for small inputs.
        if (result)
            keep(std::move(*result));
        m_owner.notify(ViewModelChange{.field = field});
        copyIfAsked();
    };
    read.running = true;
    try {
        read.task =
            m_owner.startBackground([landed, generation = read.generation,
                                     compute = std::move(compute)](std::stop_token) -> tarn::Job {
                std::optional<Result> result;
                try {
                    result.emplace(compute());
                } catch (const std::exception&) {
                    result.reset();
                }
                return [landed, generation, result = std::move(result)]() mutable {
                    landed(generation, std::move(result));
                };
            });
    } catch (const std::exception&) {
        // No thread to read on: the value is computed where it is asked for.
        read.running = false;
        read.pending = false;
    }
}

void ViewModelReads::jsonPathInputsChanged() {
    m_jsonPathResult.reset();
    ++m_jsonPathRead.generation;
    m_jsonPathRead.pending =
        m_owner.m_latestResponse &&
        m_owner.m_latestResponse->bodyData.size() >= QuillerViewModel::readInBackgroundFrom &&
        !tarn::text::trimmingWhitespace(m_owner.m_jsonPathQuery).empty();
    if (m_jsonPathRead.pending && !m_jsonPathRead.running)
        startJsonPathRead();
}

void ViewModelReads::startJsonPathRead() {
    readInBackground<std::optional<std::string>>(
        m_jsonPathRead,
        [query = m_owner.m_jsonPathQuery, body = m_owner.m_latestResponse->bodyData] {
            return JSONInspectorEngine::extractJSONPath(query, body.str());
        },
        [this](std::optional<std::string> result) { m_jsonPathResult.emplace(std::move(result)); },
        &ViewModelReads::startJsonPathRead, QuillerViewModelField::jsonPathResult);
}

bool ViewModelReads::readResponseDiffInBackground() {
    if (m_responseDiff || !m_owner.m_previousResponse || !m_owner.m_latestResponse)
        return false;
    if (m_diffRead.pending)
        return true;
    if (m_owner.m_previousResponse->prettyBodyText.size() +
            m_owner.m_latestResponse->prettyBodyText.size() <
        QuillerViewModel::readInBackgroundFrom)
        return false;
    m_diffRead.pending = true;
    if (!m_diffRead.running)
        startDiffRead();
    return m_diffRead.pending;
}

void ViewModelReads::startDiffRead() {
    // The pair may have gone while an older read ran.
    if (!m_owner.m_previousResponse || !m_owner.m_latestResponse) {
        m_diffRead.pending = false;
        return;
    }
    using RowsAndListing = std::pair<std::vector<DiffLineItem>, std::string>;
    readInBackground<RowsAndListing>(
        m_diffRead,
        [previous = m_owner.m_previousResponse->prettyBodyText,
         latest = m_owner.m_latestResponse->prettyBodyText] {
            RowsAndListing diff;
            diff.first = JSONInspectorEngine::diffLines(previous, latest);
            diff.second = JSONInspectorEngine::diffListing(diff.first);
            return diff;
        },
        [this](RowsAndListing diff) {
            m_responseDiff.emplace(std::move(diff.first));
            m_responseDiffListing.emplace(std::move(diff.second));
        },
        &ViewModelReads::startDiffRead, QuillerViewModelField::responseDiff);
}

const std::vector<DiffLineItem>& ViewModelReads::responseDiff() const {
    if (!m_responseDiff) {
        if (m_owner.m_previousResponse && m_owner.m_latestResponse)
            m_responseDiff.emplace(
                JSONInspectorEngine::diffLines(m_owner.m_previousResponse->prettyBodyText,
                                               m_owner.m_latestResponse->prettyBodyText));
        else
            m_responseDiff.emplace();
    }
    return *m_responseDiff;
}

const SharedText& ViewModelReads::responseDiffListing() const {
    if (!m_responseDiffListing)
        m_responseDiffListing.emplace(JSONInspectorEngine::diffListing(responseDiff()));
    return *m_responseDiffListing;
}

} // namespace quiller
