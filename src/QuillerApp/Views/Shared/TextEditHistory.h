#pragma once

// The undo history of an editor, in the user's steps and in the positions of
// the text the editor stands for. A document's own history records its
// blocks and formats as well, so that an undo also takes back layout work of
// the editor's (blocks it split or joined to show long or short lines) and
// can bring back a text nobody typed; this one knows only what the user did
// to the text: a typed run, a run of deletions, a paste, a cut, a Return.
// Undo and redo give back the changes that turn the text into what it was
// before and after such a step, exactly.
//
// Threads: the GUI thread.

#include <QString>
#include <cstdint>
#include <vector>

namespace quiller {

// `removed` at `position` gave way to `inserted`.
struct TextChange {
    qsizetype position = 0;
    QString removed{};
    QString inserted{};

    bool operator==(const TextChange&) const = default;
};

class TextEditHistory {
public:
    // What a change belongs to, for joining it with the step before.
    enum class Kind {
        // A key typed: joins a typed run it continues.
        typing,
        // A key that deletes one character or cluster: joins a run of such
        // keys it continues, backwards or forwards.
        deleting,
        // Anything else: a step of its own.
        other,
    };

    // Steps beyond this many code units in all are forgotten, oldest first.
    static constexpr qsizetype budget = qsizetype{64} * 1024 * 1024;

    // Records a change the user made. Changes of one action (the same
    // `action` number, as for a drag that moves a text) form one step.
    // Whatever could be redone is dropped.
    void record(TextChange change, std::uint64_t action, Kind kind);
    // The next change begins a step of its own (the caret moved, say).
    void endRun() { m_open = false; }
    void clear();

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    // The changes that take the last step back, to be applied in order;
    // nothing when there is no step.
    std::vector<TextChange> undo();
    std::vector<TextChange> redo();

private:
    struct Step {
        std::vector<TextChange> changes;
        std::uint64_t action = 0;
        Kind kind = Kind::other;
    };

    // Whether `change` continues the open run of `step`.
    bool continues(const Step& step, const TextChange& change, Kind kind) const;
    void forgetOldest();

    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    // Whether the last step may still grow with a typed or deleting key.
    bool m_open = false;
    qsizetype m_units = 0;
};

} // namespace quiller
