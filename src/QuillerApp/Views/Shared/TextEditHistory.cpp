#include "QuillerApp/Views/Shared/TextEditHistory.h"

#include <algorithm>
#include <utility>

namespace quiller {
namespace {

qsizetype unitsOf(const TextChange& change) {
    return change.removed.size() + change.inserted.size();
}

} // namespace

bool TextEditHistory::continues(const Step& step, const TextChange& change, Kind kind) const {
    if (!m_open || kind != step.kind || step.changes.size() != 1)
        return false;
    const TextChange& last = step.changes.front();
    switch (kind) {
    case Kind::typing:
        // A Return ends a run and is a step of its own.
        return change.removed.isEmpty() && !change.inserted.contains(QLatin1Char('\n')) &&
               !last.inserted.contains(QLatin1Char('\n')) &&
               change.position == last.position + last.inserted.size();
    case Kind::deleting:
        return change.inserted.isEmpty() && last.inserted.isEmpty() &&
               (change.position + change.removed.size() == last.position ||
                change.position == last.position);
    case Kind::other:
        return false;
    }
    return false;
}

void TextEditHistory::record(TextChange change, std::uint64_t action, Kind kind) {
    if (change.removed.isEmpty() && change.inserted.isEmpty())
        return;
    for (const Step& step : m_redo)
        for (const TextChange& dropped : step.changes)
            m_units -= unitsOf(dropped);
    m_redo.clear();
    m_units += unitsOf(change);
    if (!m_undo.empty() && m_undo.back().action == action) {
        m_undo.back().changes.push_back(std::move(change));
        m_undo.back().kind = Kind::other;
    } else if (!m_undo.empty() && continues(m_undo.back(), change, kind)) {
        TextChange& last = m_undo.back().changes.front();
        if (kind == Kind::typing) {
            last.inserted += change.inserted;
        } else if (change.position == last.position) {
            last.removed += change.removed;
        } else {
            last.removed.prepend(change.removed);
            last.position = change.position;
        }
        m_undo.back().action = action;
    } else {
        m_undo.push_back({{std::move(change)}, action, kind});
    }
    m_open = kind != Kind::other;
    while (m_units > budget && m_undo.size() > 1)
        forgetOldest();
}

void TextEditHistory::forgetOldest() {
    for (const TextChange& change : m_undo.front().changes)
        m_units -= unitsOf(change);
    m_undo.erase(m_undo.begin());
}

void TextEditHistory::clear() {
    m_undo.clear();
    m_redo.clear();
    m_open = false;
    m_units = 0;
}

std::vector<TextChange> TextEditHistory::undo() {
    m_open = false;
    if (m_undo.empty())
        return {};
    Step step = std::move(m_undo.back());
    m_undo.pop_back();
    // The later changes of a step are taken back first, each by its
    // inverse.
    std::vector<TextChange> back;
    back.reserve(step.changes.size());
    for (auto change = step.changes.rbegin(); change != step.changes.rend(); ++change)
        back.push_back({change->position, change->inserted, change->removed});
    m_redo.push_back(std::move(step));
    return back;
}

std::vector<TextChange> TextEditHistory::redo() {
    m_open = false;
    if (m_redo.empty())
        return {};
    Step step = std::move(m_redo.back());
    m_redo.pop_back();
    std::vector<TextChange> again = step.changes;
    m_undo.push_back(std::move(step));
    return again;
}

} // namespace quiller
