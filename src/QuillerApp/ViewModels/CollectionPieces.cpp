#include "QuillerApp/ViewModels/CollectionPieces.h"

#include "QuillerApp/ViewModels/QuillerViewModelChange.h"

#include <cstddef>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

namespace quiller {

// The one copy of a large request kept for the next; filled from any thread
// (where the last holder of a piece lets go), taken on the owner's.
struct CollectionPieces::SpareCopy {
    std::mutex mutex;
    std::unique_ptr<APIRequestSpec> copy;
    // Off while no snapshot copies a large body: a piece that goes then is
    // freed, not kept.
    bool wanted = true;

    std::unique_ptr<APIRequestSpec> take() {
        std::lock_guard lock(mutex);
        return std::move(copy);
    }
    void keep(std::unique_ptr<APIRequestSpec> gone) {
        std::unique_ptr<APIRequestSpec> freed;
        std::lock_guard lock(mutex);
        if (wanted && (!copy || copy->bodyText.capacity() < gone->bodyText.capacity()))
            freed = std::exchange(copy, std::move(gone));
        else
            freed = std::move(gone);
    }
    void setWanted(bool on) {
        std::unique_ptr<APIRequestSpec> freed;
        std::lock_guard lock(mutex);
        wanted = on;
        if (!on)
            freed = std::move(copy);
    }
};

namespace {

constexpr std::size_t kShared = std::numeric_limits<std::size_t>::max();

// Position of each identifier in `rows`; kShared for one that two rows use,
// which is then found nowhere (its rows are compared or copied instead).
template <class Rows> std::unordered_map<tarn::UUID, std::size_t> positionsByID(const Rows& rows) {
    std::unordered_map<tarn::UUID, std::size_t> positions;
    positions.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto [slot, inserted] = positions.emplace(rows[i]->id, i);
        if (!inserted)
            slot->second = kShared;
    }
    return positions;
}

std::optional<std::size_t> find(const std::unordered_map<tarn::UUID, std::size_t>& positions,
                                const tarn::UUID& id) {
    const auto found = positions.find(id);
    if (found == positions.end() || found->second == kShared)
        return std::nullopt;
    return found->second;
}

std::size_t textBytes(const std::vector<KeyValueRow>& rows) {
    std::size_t bytes = 0;
    for (const KeyValueRow& row : rows)
        bytes += row.key.size() + row.value.size();
    return bytes;
}

// The bytes a copy of the request copies, near enough.
std::size_t textBytes(const APIRequestSpec& request) {
    std::size_t bytes = request.name.size() + request.url.size() + request.bodyText.size() +
                        request.graphQLVariables.size() + textBytes(request.headers) +
                        textBytes(request.queryParams);
    for (const ResponseAssertionRule& rule : request.assertions)
        bytes += rule.targetPath.size() + rule.expectedValue.size();
    return bytes;
}

} // namespace

std::size_t
CollectionPieces::changedBytes(const std::vector<APIRequestCollection>& collections) const {
    std::size_t bytes = 0;
    for (const APIRequestCollection& collection : collections) {
        const auto touched = m_touched.find(collection.id);
        if (!m_allTouched && touched == m_touched.end())
            continue;
        const bool all = m_allTouched || touched->second.all;
        for (const APIRequestSpec& request : collection.requests)
            if (all || touched->second.requests.contains(request.id))
                bytes += textBytes(request);
    }
    return bytes;
}

void CollectionPieces::adopt(std::shared_ptr<const APIRequestSpec> piece) {
    if (piece)
        m_adopted.insert_or_assign(piece->id, std::move(piece));
}

std::shared_ptr<const APIRequestSpec> CollectionPieces::latestCopy(const tarn::UUID& id) const {
    if (const auto adopted = m_adopted.find(id); adopted != m_adopted.end())
        return adopted->second;
    for (const auto& collection : m_last)
        for (const auto& request : collection->requests)
            if (request->id == id)
                return request;
    return nullptr;
}

void CollectionPieces::changed(const ViewModelChange& change) {
    if (change.field != QuillerViewModelField::collections)
        return;
    const bool oneRow = change.count == 1 && change.identity.has_value();
    // An adopted copy stands for its request only as the request came in.
    if (change.kind != ListChangeKind::removed) {
        if (change.parent && oneRow)
            m_adopted.erase(*change.identity);
        else
            m_adopted.clear();
    }
    if (change.parent) {
        // The requests of one collection.
        Touched& touched = m_touched[*change.parent];
        switch (change.kind) {
        case ListChangeKind::updated:
            if (oneRow)
                touched.requests.insert(*change.identity);
            else
                touched.all = true;
            break;
        case ListChangeKind::inserted:
            touched.moved = true;
            if (oneRow)
                touched.requests.insert(*change.identity);
            else
                touched.all = true;
            break;
        case ListChangeKind::removed:
            touched.moved = true;
            break;
        case ListChangeKind::none:
        case ListChangeKind::reset:
            touched.all = true;
            touched.moved = true;
            break;
        }
        return;
    }
    // The list of collections itself. A collection removed is simply absent
    // from the next pieces; the others are found by identifier.
    switch (change.kind) {
    case ListChangeKind::removed:
        break;
    case ListChangeKind::inserted:
    case ListChangeKind::updated:
        if (oneRow) {
            Touched& touched = m_touched[*change.identity];
            touched.all = true;
            touched.moved = true;
        } else {
            m_allTouched = true;
        }
        break;
    case ListChangeKind::none:
    case ListChangeKind::reset:
        m_allTouched = true;
        break;
    }
}

std::shared_ptr<const APIRequestSpec> CollectionPieces::copyOf(const APIRequestSpec& request) {
    const std::size_t bytes = request.bodyText.size();
    if (bytes < reusedBodyBytes)
        return std::make_shared<const APIRequestSpec>(request);
    m_copiedLargeBody = true;
    if (!m_spare)
        m_spare = std::make_shared<SpareCopy>();
    std::unique_ptr<APIRequestSpec> copy = m_spare->take();
    if (!copy || copy->bodyText.capacity() < bytes) {
        copy = std::make_unique<APIRequestSpec>();
        // Room for the typing of a good while before the next fresh block.
        copy->bodyText.reserve(bytes + bytes / 8);
    }
    // Assignment keeps the memory a string already has where it is enough.
    *copy = request;
    return {copy.release(), [spare = m_spare](const APIRequestSpec* gone) {
                // Only this piece ever held it, and nothing reads it any more.
                spare->keep(std::unique_ptr<APIRequestSpec>(const_cast<APIRequestSpec*>(gone)));
            }};
}

CollectionPieces::Pieces
CollectionPieces::piecesOf(const std::vector<APIRequestCollection>& collections) {
    Pieces pieces;
    pieces.reserve(collections.size());
    for (const APIRequestCollection& collection : collections) {
        auto piece = std::make_shared<SharedRequestCollection>(
            SharedRequestCollection{.id = collection.id, .name = collection.name});
        piece->requests.reserve(collection.requests.size());
        for (const APIRequestSpec& request : collection.requests)
            piece->requests.push_back(std::make_shared<const APIRequestSpec>(request));
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

void CollectionPieces::seed(Pieces pieces) {
    m_last = std::move(pieces);
    m_allTouched = false;
    m_touched.clear();
    m_adopted.clear();
}

CollectionPieces::Pieces
CollectionPieces::take(const std::vector<APIRequestCollection>& collections) {
    const auto lastByID = positionsByID(m_last);
    m_copiedLargeBody = false;
    Pieces pieces;
    pieces.reserve(collections.size());
    for (const APIRequestCollection& collection : collections) {
        const std::optional<std::size_t> lastIndex = find(lastByID, collection.id);
        const auto touched = m_touched.find(collection.id);
        if (lastIndex && !m_allTouched && touched == m_touched.end()) {
            pieces.push_back(m_last[*lastIndex]);
            continue;
        }

        auto piece = std::make_shared<SharedRequestCollection>(
            SharedRequestCollection{.id = collection.id, .name = collection.name});
        piece->requests.reserve(collection.requests.size());
        static const Touched everything{.all = true, .moved = true};
        const Touched& what =
            m_allTouched || touched == m_touched.end() ? everything : touched->second;
        static const std::vector<std::shared_ptr<const APIRequestSpec>> none;
        const auto& lastRequests = lastIndex ? m_last[*lastIndex]->requests : none;
        std::optional<std::unordered_map<tarn::UUID, std::size_t>> lastRequestsByID;
        for (std::size_t i = 0; i < collection.requests.size(); ++i) {
            const APIRequestSpec& request = collection.requests[i];
            const std::shared_ptr<const APIRequestSpec>* candidate = nullptr;
            if (!what.requests.contains(request.id)) {
                // Where nothing moved, a request is where it was (where all
                // is compared, any candidate will do); else it is found by an
                // identifier no other request has.
                if (i < lastRequests.size() && lastRequests[i]->id == request.id &&
                    (!what.moved || what.all)) {
                    candidate = &lastRequests[i];
                } else if (what.moved) {
                    if (!lastRequestsByID)
                        lastRequestsByID = positionsByID(lastRequests);
                    if (const auto at = find(*lastRequestsByID, request.id))
                        candidate = &lastRequests[*at];
                }
            }
            if (candidate != nullptr && (!what.all || **candidate == request))
                piece->requests.push_back(*candidate);
            else if (const auto adopted = m_adopted.find(request.id);
                     adopted != m_adopted.end() && *adopted->second == request)
                piece->requests.push_back(adopted->second);
            else
                piece->requests.push_back(copyOf(request));
        }
        pieces.push_back(std::move(piece));
    }
    m_last = pieces;
    if (m_spare)
        m_spare->setWanted(m_copiedLargeBody);
    m_allTouched = false;
    m_touched.clear();
    m_adopted.clear();
    return pieces;
}

} // namespace quiller
