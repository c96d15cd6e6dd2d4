#include "QuillerApp/ViewModels/ViewModelObservers.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace quiller {

ViewModelObservers::Token ViewModelObservers::add(Observer observer) {
    const Token token = ++m_nextToken;
    m_observers.push_back(Entry{token, std::move(observer)});
    return token;
}

void ViewModelObservers::remove(Token token) {
    const auto found = std::find_if(m_observers.begin(), m_observers.end(),
                                    [token](const Entry& e) { return e.token == token; });
    if (found == m_observers.end())
        return;
    if (m_depth > 0) {
        // The list is being walked: leave a hole and close it afterwards.
        found->observer = nullptr;
        m_needsCompaction = true;
    } else {
        m_observers.erase(found);
    }
}

void ViewModelObservers::tell(const ViewModelChange& change) {
    ++m_depth;
    // By index and up to the size at the start: observers added meanwhile
    // wait for the next change, and the vector may grow under us.
    const std::size_t count = m_observers.size();
    try {
        for (std::size_t i = 0; i < count; ++i) {
            if (m_observers[i].observer) {
                // A copy, so an observer that removes itself stays alive
                // until it returns.
                const Observer observer = m_observers[i].observer;
                observer(change);
            }
        }
    } catch (...) {
        --m_depth;
        throw;
    }
    if (--m_depth == 0 && m_needsCompaction) {
        std::erase_if(m_observers, [](const Entry& e) { return !e.observer; });
        m_needsCompaction = false;
    }
}

} // namespace quiller
