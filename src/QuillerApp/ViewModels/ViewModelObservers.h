#pragma once

// The observers of the view model and the walk that tells them of a change.
// An observer may add or remove observers while it is told; one added then
// hears from the next change on, and one removed hears nothing more.
//
// Threads: the main thread only, like the view model that owns it.

#include <cstdint>
#include <functional>
#include <vector>

namespace quiller {

struct ViewModelChange;

class ViewModelObservers {
public:
    using Observer = std::function<void(const ViewModelChange&)>;
    using Token = std::uint64_t;

    [[nodiscard]] Token add(Observer observer);
    void remove(Token token);
    // Calls every observer with `change`, in the order they were added.
    void tell(const ViewModelChange& change);
    void clear() { m_observers.clear(); }

private:
    struct Entry {
        Token token = 0;
        Observer observer{};
    };
    std::vector<Entry> m_observers;
    Token m_nextToken = 0;
    int m_depth = 0;
    bool m_needsCompaction = false;
};

} // namespace quiller
