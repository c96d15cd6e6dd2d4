// The line diff of JSONInspectorEngine.h.
#include "QuillerCore/Engine/JSONInspectorEngine.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <random>

namespace quiller::JSONInspectorEngine {
namespace {

// A line's hash: eight bytes a round. The seed differs from one process to
// the next, so that no body can be made to collide on purpose and slow the
// diff down.
std::uint32_t hashOf(std::string_view line, std::uint64_t seed) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;
    std::uint64_t hash = seed ^ line.size();
    const char* bytes = line.data();
    std::size_t left = line.size();
    for (; left >= 8; left -= 8, bytes += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        hash = std::rotl((hash ^ word) * kMultiplier, 29);
    }
    if (left > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, left);
        hash = std::rotl((hash ^ word) * kMultiplier, 29);
    }
    hash ^= hash >> 32;
    hash *= 0xBF58476D1CE4E5B9ULL;
    return static_cast<std::uint32_t>(hash >> 32);
}

// The lines of a text, split at every "\n": where each starts and a hash of
// each, twelve bytes a line, which matters for the memory a large diff
// touches.
class TextLines {
public:
    TextLines(std::string_view text, std::uint64_t seed) : m_text(text) {
        const auto count = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        m_starts.reserve(count + 1);
        m_hashes.reserve(count);
        for (std::size_t start = 0;;) {
            const std::size_t end = text.find('\n', start);
            m_starts.push_back(start);
            m_hashes.push_back(hashOf(text.substr(start, end - start), seed));
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
        m_starts.push_back(text.size() + 1);
    }

    std::size_t size() const { return m_hashes.size(); }
    std::string_view operator[](std::size_t i) const {
        return m_text.substr(m_starts[i], m_starts[i + 1] - 1 - m_starts[i]);
    }
    std::uint32_t hash(std::size_t i) const { return m_hashes[i]; }

private:
    std::string_view m_text;
    // One more than the lines: the last is where a line after the text would
    // start.
    std::vector<std::size_t> m_starts;
    std::vector<std::uint32_t> m_hashes;
};

// The lines of a text from `first` on.
struct LineRange {
    const TextLines& lines;
    std::size_t first;

    std::size_t size() const { return lines.size() - first; }
    std::string_view text(std::size_t i) const { return lines[first + i]; }
    std::uint32_t hash(std::size_t i) const { return lines.hash(first + i); }
};

bool sameLine(const LineRange& a, std::int64_t i, const LineRange& b, std::int64_t j) {
    const auto x = static_cast<std::size_t>(i);
    const auto y = static_cast<std::size_t>(j);
    return a.hash(x) == b.hash(y) && a.text(x) == b.text(y);
}

// Gives each distinct line a small number, so that comparing two lines is
// comparing two integers. Open addressing, no node per line: one probe for
// most lookups. The table grows with the distinct lines, which in a response
// body are often far fewer than its lines.
class LineInterner {
public:
    LineInterner() { resize(1024); }

    std::vector<std::uint32_t> intern(const LineRange& lines) {
        std::vector<std::uint32_t> ids;
        ids.reserve(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            ids.push_back(intern(lines.text(i), lines.hash(i)));
        return ids;
    }

    std::size_t size() const { return m_lines.size(); }

private:
    static constexpr std::uint32_t kEmpty = UINT32_MAX;
    struct Slot {
        std::uint32_t hash;
        std::uint32_t id;
    };
    struct Line {
        std::string_view text;
        std::uint32_t hash;
    };

    std::uint32_t intern(std::string_view line, std::uint32_t hash) {
        for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.id == kEmpty) {
                slot = {hash, static_cast<std::uint32_t>(m_lines.size())};
                m_lines.push_back({line, hash});
                if (m_lines.size() * 3 > m_slots.size() * 2)
                    resize(m_slots.size() * 2);
                return static_cast<std::uint32_t>(m_lines.size() - 1);
            }
            if (slot.hash == hash && m_lines[slot.id].text == line)
                return slot.id;
        }
    }

    void resize(std::size_t capacity) {
        m_mask = capacity - 1;
        m_slots.assign(capacity, Slot{0, kEmpty});
        for (std::size_t id = 0; id < m_lines.size(); ++id) {
            const std::uint32_t hash = m_lines[id].hash;
            std::size_t i = hash & m_mask;
            while (m_slots[i].id != kEmpty)
                i = (i + 1) & m_mask;
            m_slots[i] = {hash, static_cast<std::uint32_t>(id)};
        }
    }

    std::size_t m_mask = 0;
    std::vector<Slot> m_slots;
    std::vector<Line> m_lines;
};

// Myers' greedy forward search for a shortest edit script, over hashed lines.
//
// The frontier of step d holds, for each diagonal k = -d, -d+2, ..., d, the
// furthest x reached; entry i is diagonal 2i - d, so the diagonals k-1 and k+1
// of the step before are its entries i-1 and i. The search is not clipped to
// the edit graph: points past its edges cost more than the shortest script and
// only ever steer the choice between two neighbours the way the rule says.
//
// Keeping every frontier to read the script back costs memory quadratic in the
// edit distance (hundreds of megabytes near the bound). Only every
// checkpointInterval-th frontier is kept; reading back recomputes the steps
// between two kept ones, one stretch at a time.
class EditSearch {
public:
    EditSearch(const LineRange& previous, const LineRange& current,
               const detail::DiffLimits& limits)
        : m_a(previous), m_b(current), m_n(static_cast<std::int64_t>(previous.size())),
          m_m(static_cast<std::int64_t>(current.size())),
          m_interval(
              static_cast<std::int64_t>(std::max<std::size_t>(limits.checkpointInterval, 1))),
          m_bound(std::min(static_cast<std::int64_t>(limits.maxEditDistance), m_n + m_m)) {}

    // True when a script of at most the bound's length exists.
    bool search() {
        std::vector<std::int64_t> before(static_cast<std::size_t>(m_bound) + 1);
        std::vector<std::int64_t> frontier(before.size());
        for (std::int64_t d = 0; d <= m_bound; ++d) {
            if (step(d, before.data(), frontier.data())) {
                m_distance = d;
                return true;
            }
            if (d % m_interval == 0) {
                m_checkpointOffsets.push_back(m_checkpoints.size());
                m_checkpoints.insert(m_checkpoints.end(), frontier.begin(),
                                     frontier.begin() + d + 1);
            }
            std::swap(before, frontier);
        }
        return false;
    }

    // Marks the previous lines the script removes and the current lines it
    // inserts, walking back from the end to the start. The flags count lines
    // from `offset` lines before the searched ones.
    void readScript(std::vector<bool>& removed, std::vector<bool>& inserted,
                    std::size_t offset) const {
        std::int64_t x = m_n;
        std::int64_t y = m_m;
        std::vector<std::int64_t> stretch;
        std::vector<std::size_t> offsets;
        for (std::int64_t d = m_distance; d > 0;) {
            // Frontiers c .. d-1, from the checkpoint at c.
            const std::int64_t c = (d - 1) / m_interval * m_interval;
            const auto checkpoint = static_cast<std::size_t>(c / m_interval);
            const auto kept = m_checkpoints.begin() +
                              static_cast<std::ptrdiff_t>(m_checkpointOffsets[checkpoint]);
            stretch.assign(kept, kept + c + 1);
            offsets.assign(1, 0);
            for (std::int64_t e = c + 1; e < d; ++e) {
                const std::size_t start = stretch.size();
                stretch.resize(start + static_cast<std::size_t>(e) + 1);
                step(e, stretch.data() + offsets.back(), stretch.data() + start);
                offsets.push_back(start);
            }
            for (; d > c; --d) {
                const std::int64_t* before =
                    stretch.data() + offsets[static_cast<std::size_t>(d - 1 - c)];
                const std::int64_t k = x - y;
                const std::int64_t i = (k + d) / 2;
                const bool insertion = i == 0 || (i != d && before[i - 1] < before[i]);
                const std::int64_t fromX = insertion ? before[i] : before[i - 1];
                const std::int64_t fromY = fromX - (insertion ? k + 1 : k - 1);
                if (insertion)
                    inserted[offset + static_cast<std::size_t>(fromY)] = true;
                else
                    removed[offset + static_cast<std::size_t>(fromX)] = true;
                x = fromX;
                y = fromY;
            }
        }
    }

private:
    // Computes step d's frontier from the step before's; true when the end is
    // reached, which ends the step there.
    bool step(std::int64_t d, const std::int64_t* before, std::int64_t* frontier) const {
        for (std::int64_t i = 0; i <= d; ++i) {
            std::int64_t x;
            if (i == 0) // k = -d: the insertion move, from diagonal k+1
                x = d == 0 ? 0 : before[0];
            else if (i != d && before[i - 1] < before[i]) // insertion
                x = before[i];
            else // deletion, from diagonal k-1
                x = before[i - 1] + 1;
            std::int64_t y = x - (2 * i - d);
            while (x < m_n && y < m_m && sameLine(m_a, x, m_b, y)) {
                ++x;
                ++y;
            }
            frontier[i] = x;
            if (x >= m_n && y >= m_m)
                return true;
        }
        return false;
    }

    LineRange m_a;
    LineRange m_b;
    std::int64_t m_n;
    std::int64_t m_m;
    std::int64_t m_interval;
    std::int64_t m_bound;
    std::int64_t m_distance = 0;
    std::vector<std::int64_t> m_checkpoints;
    std::vector<std::size_t> m_checkpointOffsets;
};

// A short edit script when the shortest one is too costly to find: Myers'
// linear-space refinement, which splits the texts where a shortest script
// crosses its middle and goes on with both halves, with a cap on the cost of
// finding one split. Past the cap, it splits at the point the search got
// furthest to, from either end; the part behind that point, whose cost is
// known to be small, is then searched without the cap. So the script is the
// shortest one while the texts differ by less than about twice the cap, and a
// short one beyond, in time that grows about as the lines times the cap.
//
// Lines are ids; the search marks which of them the script removes from the
// previous lines (x) and inserts from the current ones (y).
class SplitSearch {
public:
    SplitSearch(std::span<const std::uint32_t> previous, std::span<const std::uint32_t> current,
                std::size_t costCap)
        : m_x(previous.data()), m_y(current.data()),
          m_n(static_cast<std::int64_t>(previous.size())),
          m_m(static_cast<std::int64_t>(current.size())),
          // Diagonals k = x - y run from -m to n, with one guard on each side.
          m_diagonals(static_cast<std::size_t>(m_n + m_m + 3)), m_forward(m_diagonals),
          m_backward(m_diagonals) {
        if (costCap == 0) {
            // Grows as the square root of the size, from 4096: small texts
            // always get their shortest script.
            costCap = 1;
            for (std::size_t left = m_diagonals; left != 0; left >>= 2)
                costCap <<= 1;
            costCap = std::max<std::size_t>(costCap, 4096);
        }
        m_costCap = static_cast<std::int64_t>(costCap);
    }

    void run(std::vector<bool>& removed, std::vector<bool>& inserted) {
        // Pieces still to split; a stack rather than recursion, as a capped
        // split can leave one long chain of them.
        std::vector<Piece> pieces{{0, m_n, 0, m_m, false}};
        while (!pieces.empty()) {
            Piece piece = pieces.back();
            pieces.pop_back();
            while (piece.xBegin < piece.xEnd && piece.yBegin < piece.yEnd &&
                   m_x[piece.xBegin] == m_y[piece.yBegin]) {
                ++piece.xBegin;
                ++piece.yBegin;
            }
            while (piece.xBegin < piece.xEnd && piece.yBegin < piece.yEnd &&
                   m_x[piece.xEnd - 1] == m_y[piece.yEnd - 1]) {
                --piece.xEnd;
                --piece.yEnd;
            }
            if (piece.xBegin == piece.xEnd || piece.yBegin == piece.yEnd) {
                for (std::int64_t x = piece.xBegin; x < piece.xEnd; ++x)
                    removed[static_cast<std::size_t>(x)] = true;
                for (std::int64_t y = piece.yBegin; y < piece.yEnd; ++y)
                    inserted[static_cast<std::size_t>(y)] = true;
                continue;
            }
            const Split split = middle(piece);
            pieces.push_back({split.x, piece.xEnd, split.y, piece.yEnd, split.afterIsUncapped});
            pieces.push_back(
                {piece.xBegin, split.x, piece.yBegin, split.y, split.beforeIsUncapped});
        }
    }

private:
    struct Piece {
        std::int64_t xBegin, xEnd, yBegin, yEnd;
        bool uncapped;
    };
    struct Split {
        std::int64_t x, y;
        bool beforeIsUncapped, afterIsUncapped;
    };

    // Searches from both corners of the piece at once, one edit a round, each
    // side keeping the furthest point it reached on every diagonal, until the
    // two meet: there a shortest script crosses.
    Split middle(const Piece& piece) {
        const std::int64_t xBegin = piece.xBegin, xEnd = piece.xEnd;
        const std::int64_t yBegin = piece.yBegin, yEnd = piece.yEnd;
        std::int64_t* forward = m_forward.data() + m_m + 1;
        std::int64_t* backward = m_backward.data() + m_m + 1;
        const std::int64_t lowest = xBegin - yEnd;
        const std::int64_t highest = xEnd - yBegin;
        const std::int64_t forwardStart = xBegin - yBegin;
        const std::int64_t backwardStart = xEnd - yEnd;
        // Which side can meet the other first depends on the parity of the
        // distance between the two start diagonals.
        const bool forwardMeets = ((forwardStart - backwardStart) & 1) != 0;
        std::int64_t forwardLow = forwardStart, forwardHigh = forwardStart;
        std::int64_t backwardLow = backwardStart, backwardHigh = backwardStart;
        forward[forwardStart] = xBegin;
        backward[backwardStart] = xEnd;
        for (std::int64_t cost = 1;; ++cost) {
            // One more edit forward: each diagonal takes the further of an
            // insertion from the diagonal above or a deletion from the one
            // below, then follows its run of equal lines.
            if (forwardLow > lowest)
                forward[--forwardLow - 1] = -1;
            else
                ++forwardLow;
            if (forwardHigh < highest)
                forward[++forwardHigh + 1] = -1;
            else
                --forwardHigh;
            for (std::int64_t k = forwardHigh; k >= forwardLow; k -= 2) {
                const std::int64_t below = forward[k - 1];
                const std::int64_t above = forward[k + 1];
                std::int64_t x = below >= above ? below + 1 : above;
                std::int64_t y = x - k;
                while (x < xEnd && y < yEnd && m_x[x] == m_y[y]) {
                    ++x;
                    ++y;
                }
                forward[k] = x;
                if (forwardMeets && backwardLow <= k && k <= backwardHigh && backward[k] <= x)
                    return {x, y, true, true};
            }
            // And one more backward, the mirror image.
            if (backwardLow > lowest)
                backward[--backwardLow - 1] = INT64_MAX;
            else
                ++backwardLow;
            if (backwardHigh < highest)
                backward[++backwardHigh + 1] = INT64_MAX;
            else
                --backwardHigh;
            for (std::int64_t k = backwardHigh; k >= backwardLow; k -= 2) {
                const std::int64_t below = backward[k - 1];
                const std::int64_t above = backward[k + 1];
                std::int64_t x = below < above ? below : above - 1;
                std::int64_t y = x - k;
                while (x > xBegin && y > yBegin && m_x[x - 1] == m_y[y - 1]) {
                    --x;
                    --y;
                }
                backward[k] = x;
                if (!forwardMeets && forwardLow <= k && k <= forwardHigh && x <= forward[k])
                    return {x, y, true, true};
            }
            if (piece.uncapped || cost < m_costCap)
                continue;
            // Too costly: split where either side got furthest, measured as
            // x + y from its own corner.
            std::int64_t forwardBest = -1, forwardBestX = 0;
            for (std::int64_t k = forwardHigh; k >= forwardLow; k -= 2) {
                std::int64_t x = std::min(forward[k], xEnd);
                std::int64_t y = x - k;
                if (y > yEnd) {
                    x = yEnd + k;
                    y = yEnd;
                }
                if (x + y > forwardBest) {
                    forwardBest = x + y;
                    forwardBestX = x;
                }
            }
            std::int64_t backwardBest = INT64_MAX, backwardBestX = 0;
            for (std::int64_t k = backwardHigh; k >= backwardLow; k -= 2) {
                std::int64_t x = std::max(backward[k], xBegin);
                std::int64_t y = x - k;
                if (y < yBegin) {
                    x = yBegin + k;
                    y = yBegin;
                }
                if (x + y < backwardBest) {
                    backwardBest = x + y;
                    backwardBestX = x;
                }
            }
            if (forwardBest - (xBegin + yBegin) > (xEnd + yEnd) - backwardBest)
                return {forwardBestX, forwardBest - forwardBestX, true, false};
            return {backwardBestX, backwardBest - backwardBestX, false, true};
        }
    }

    const std::uint32_t* m_x;
    const std::uint32_t* m_y;
    std::int64_t m_n;
    std::int64_t m_m;
    std::size_t m_diagonals;
    std::int64_t m_costCap = 0;
    std::vector<std::int64_t> m_forward;
    std::vector<std::int64_t> m_backward;
};

// Marks a short script when the shortest is out of reach. A line that the
// other text never holds is removed or inserted by every script, so only the
// lines both texts hold go into the search, which is then much smaller where
// many lines are one side's own (ids, names, values).
void markShortScript(const LineRange& previous, const LineRange& current,
                     std::vector<bool>& removed, std::vector<bool>& inserted, std::size_t offset,
                     std::size_t costCap) {
    LineInterner interner;
    const std::vector<std::uint32_t> previousIds = interner.intern(previous);
    const std::vector<std::uint32_t> currentIds = interner.intern(current);
    std::vector<bool> inPrevious(interner.size()), inCurrent(interner.size());
    for (const std::uint32_t id : previousIds)
        inPrevious[id] = true;
    for (const std::uint32_t id : currentIds)
        inCurrent[id] = true;

    const auto keepShared = [offset](const std::vector<std::uint32_t>& ids,
                                     const std::vector<bool>& inOther, std::vector<bool>& changed,
                                     std::vector<std::uint32_t>& kept,
                                     std::vector<std::size_t>& positions) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (!inOther[ids[i]]) {
                changed[offset + i] = true;
            } else {
                kept.push_back(ids[i]);
                positions.push_back(offset + i);
            }
        }
    };
    std::vector<std::uint32_t> keptPrevious, keptCurrent;
    std::vector<std::size_t> previousAt, currentAt;
    keepShared(previousIds, inCurrent, removed, keptPrevious, previousAt);
    keepShared(currentIds, inPrevious, inserted, keptCurrent, currentAt);

    std::vector<bool> keptRemoved(keptPrevious.size()), keptInserted(keptCurrent.size());
    SplitSearch(keptPrevious, keptCurrent, costCap).run(keptRemoved, keptInserted);
    for (std::size_t i = 0; i < keptRemoved.size(); ++i)
        if (keptRemoved[i])
            removed[previousAt[i]] = true;
    for (std::size_t i = 0; i < keptInserted.size(); ++i)
        if (keptInserted[i])
            inserted[currentAt[i]] = true;
}

} // namespace

std::vector<DiffLineItem> diffLines(std::string_view previous, std::string_view current) {
    return detail::diffLines(previous, current, detail::DiffLimits{});
}

std::string diffListing(std::span<const DiffLineItem> rows) {
    std::size_t length = 0;
    for (const DiffLineItem& row : rows)
        length += row.text.size() + 3;
    std::string text;
    text.reserve(length);
    for (const DiffLineItem& row : rows) {
        if (!text.empty())
            text += '\n';
        switch (row.kind) {
        case DiffLineItem::Kind::added:
            text += "+ ";
            break;
        case DiffLineItem::Kind::removed:
            text += "- ";
            break;
        case DiffLineItem::Kind::unchanged:
            text += "  ";
            break;
        }
        text += row.text;
    }
    return text;
}

std::vector<DiffLineItem> detail::diffLines(std::string_view previous, std::string_view current,
                                            const DiffLimits& limits) {
    static const std::uint64_t seed = std::random_device{}();
    const TextLines a(previous, seed);
    const TextLines b(current, seed);
    const std::size_t n = a.size();
    const std::size_t m = b.size();

    // The search's first step would walk the common start anyway; taking it
    // out first changes nothing in the result.
    std::size_t prefix = 0;
    while (prefix < n && prefix < m && a.hash(prefix) == b.hash(prefix) && a[prefix] == b[prefix])
        ++prefix;

    std::vector<bool> removed(n, false);
    std::vector<bool> inserted(m, false);
    if (prefix < n || prefix < m) {
        const LineRange restA{a, prefix};
        const LineRange restB{b, prefix};
        // Texts this close get the script the greedy search picks among the
        // shortest; those further apart, the split search's.
        EditSearch search(restA, restB, limits);
        if (search.search())
            search.readScript(removed, inserted, prefix);
        else
            markShortScript(restA, restB, removed, inserted, prefix, limits.splitCostCap);
    }

    // Before each previous line come the lines inserted at the current
    // position, so a replacement reads as its added rows, then its removed ones.
    std::vector<DiffLineItem> rows;
    rows.reserve(n + static_cast<std::size_t>(std::count(inserted.begin(), inserted.end(), true)));
    const auto emit = [&rows](DiffLineItem::Kind kind, std::string_view text) {
        rows.push_back(DiffLineItem{.id = rows.size(), .kind = kind, .text = std::string(text)});
    };
    std::size_t position = 0;
    const auto emitInsertions = [&] {
        for (; position < m && inserted[position]; ++position)
            emit(DiffLineItem::Kind::added, b[position]);
    };
    for (std::size_t i = 0; i < n; ++i) {
        emitInsertions();
        if (removed[i]) {
            emit(DiffLineItem::Kind::removed, a[i]);
        } else {
            emit(DiffLineItem::Kind::unchanged, a[i]);
            ++position;
        }
    }
    emitInsertions();
    return rows;
}

} // namespace quiller::JSONInspectorEngine
