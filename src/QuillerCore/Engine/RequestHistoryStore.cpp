#include "QuillerCore/Engine/RequestHistoryStore.h"

#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/IO/Files.h"
#include "TarnKit/JSON/JSONCoding.h"
#include "TarnKit/JSON/JSONStream.h"
#include "TarnKit/Utilities/TarnAppLogger.h"
#include "TarnKit/Utilities/TarnChecksum.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

namespace quiller {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileName = "history.json";
constexpr std::string_view kLogCategory = "history";
// Versions of the file that another program wrote are kept as
// "history.json.changed-<UTC time>".
constexpr std::string_view kChangedLabel = "changed";

fs::path defaultFolder() {
    return tarn::files::applicationSupportDirectory() / "Corvane" / "Quiller";
}

// Unreadable covers both a file the system will not give us (no permission,
// a folder in its place) and one whose text is no history.
enum class ReadOutcome { absent, readable, unreadable };

// The first `limit` entries of a document that `parse` reads, handing its
// elements over: the later ones are checked as JSON only, never built, so an
// over-long file costs the entries kept. Nothing when it is not a history.
template <class Parse>
std::optional<std::vector<RequestHistoryEntry>> decodeKept(std::size_t limit, const Parse& parse) {
    std::vector<RequestHistoryEntry> entries;
    try {
        const std::optional<nlohmann::json> document =
            parse([&](nlohmann::json&& element, std::size_t) {
                entries.push_back(tarn::json::decode<RequestHistoryEntry>(element));
                return entries.size() < limit ? tarn::json::ElementWish::more
                                              : tarn::json::ElementWish::noMore;
            });
        if (!document || !document->is_array())
            return std::nullopt;
    } catch (const tarn::json::DecodingError&) {
        return std::nullopt;
    }
    return entries;
}

// Reads and decodes the file's first `limit` entries; they go to `entries`
// when it is given, and the stamp of the file they came from to `stamp`.
ReadOutcome readEntries(const fs::path& file, std::size_t limit,
                        std::vector<RequestHistoryEntry>* entries, tarn::files::FileStamp& stamp) {
    std::optional<std::vector<RequestHistoryEntry>> decoded;
    try {
        std::optional<tarn::files::PieceReader> reader = tarn::files::PieceReader::open(file);
        if (!reader)
            return ReadOutcome::absent;
        stamp = reader->stamp();
        decoded = decodeKept(limit, [&](const tarn::json::ElementSink& sink) {
            return tarn::json::parseHandingOver(*reader, {}, sink);
        });
    } catch (const tarn::PlatformError&) {
        return ReadOutcome::unreadable;
    }
    if (!decoded)
        return ReadOutcome::unreadable;
    if (entries != nullptr)
        *entries = std::move(*decoded);
    return ReadOutcome::readable;
}

// The code of the store's own save errors in the domain "Quiller".
constexpr long kSaveErrorCode = 1102;

tarn::PlatformError unreadableFileStays(const fs::path& file) {
    return tarn::PlatformError("Quiller", kSaveErrorCode,
                               "The unreadable history file \"" + file.string() +
                                   "\" could not be moved aside.");
}

tarn::PlatformError changedFileStays(const fs::path& file) {
    return tarn::PlatformError("Quiller", kSaveErrorCode,
                               "The history file \"" + file.string() +
                                   "\" was changed by another program and could not be kept "
                                   "aside.");
}

void logWarning(const std::string& message) {
    tarn::TarnAppLogger::shared("Quiller").warn(message, kLogCategory);
}

} // namespace

RequestHistoryStore::RequestHistoryStore(std::optional<fs::path> folder, int maxEntries,
                                         WarningSink warningSink)
    : m_fileURL((folder ? *folder : defaultFolder()) / kFileName),
      m_maxEntries(std::max(maxEntries, 1)),
      m_warn(warningSink ? std::move(warningSink) : WarningSink(logWarning)) {
    try {
        tarn::files::createDirectories(m_fileURL.parent_path());
    } catch (const tarn::PlatformError&) {
        // Saving tries again and fails quietly; loading finds no file.
    }
}

namespace {

// The file is written straight from the records rather than through a JSON
// tree: a full history is megabytes of text, and the tree would copy it all
// once more. Members are written in ascending key order, exactly as the
// records' to_json form comes out of the pretty writer.

void writeRow(tarn::json::Writer& writer, const KeyValueRow& row) {
    writer.beginObject();
    writer.key("id");
    writer.string(row.id.string());
    writer.key("isEnabled");
    writer.boolean(row.isEnabled);
    writer.key("isSecret");
    writer.boolean(row.isSecret);
    writer.key("key");
    writer.string(row.key);
    writer.key("value");
    writer.string(row.value);
    writer.endObject();
}

void writeSnapshot(tarn::json::Writer& writer, const RedactedRequestSnapshot& snapshot) {
    writer.beginObject();
    writer.key("bodyKind");
    writer.string(rawValue(snapshot.bodyKind));
    writer.key("bodyText");
    writer.string(snapshot.bodyText);
    writer.key("graphQLVariables");
    writer.string(snapshot.graphQLVariables);
    writer.key("headers");
    writer.beginArray();
    for (const KeyValueRow& row : snapshot.headers)
        writeRow(writer, row);
    writer.endArray();
    writer.key("method");
    writer.string(rawValue(snapshot.method));
    writer.key("url");
    writer.string(snapshot.url);
    writer.endObject();
}

void writeEntry(tarn::json::Writer& writer, const RequestHistoryEntry& entry) {
    writer.beginObject();
    writer.key("durationMs");
    writer.number(entry.durationMs);
    if (entry.errorMessage) {
        writer.key("errorMessage");
        writer.string(*entry.errorMessage);
    }
    writer.key("id");
    writer.string(entry.id.string());
    writer.key("method");
    writer.string(rawValue(entry.method));
    writer.key("requestName");
    writer.string(entry.requestName);
    writer.key("requestSnapshot");
    writeSnapshot(writer, entry.requestSnapshot);
    writer.key("responseBytes");
    writer.integer(entry.responseBytes);
    writer.key("responseSnippet");
    writer.string(entry.responseSnippet);
    writer.key("sanitizedURL");
    writer.string(entry.sanitizedURL);
    if (entry.sourceRequestID) {
        writer.key("sourceRequestID");
        writer.string(entry.sourceRequestID->string());
    }
    writer.key("statusCode");
    writer.integer(entry.statusCode);
    writer.key("timestamp");
    writer.string(tarn::json::formatISO8601(entry.timestamp, tarn::json::DatePrecision::seconds));
    writer.endObject();
}

// Room for the whole text up front: growing a buffer of megabytes step by
// step costs more than writing it. Escaped "/" and quotes make the text
// somewhat longer than the strings it holds.
std::size_t estimatedSize(std::span<const RequestHistoryEntry> entries) {
    std::size_t bytes = 16;
    for (const RequestHistoryEntry& entry : entries) {
        std::size_t text =
            entry.requestName.size() + entry.sanitizedURL.size() + entry.responseSnippet.size() +
            (entry.errorMessage ? entry.errorMessage->size() : 0) +
            entry.requestSnapshot.url.size() + entry.requestSnapshot.bodyText.size() +
            entry.requestSnapshot.graphQLVariables.size();
        for (const KeyValueRow& row : entry.requestSnapshot.headers)
            text += row.key.size() + row.value.size() + 160;
        bytes += text + text / 2 + 640;
    }
    return bytes;
}

} // namespace

std::string RequestHistoryStore::encode(std::span<const RequestHistoryEntry> entries) {
    tarn::json::Writer writer(tarn::json::Style::pretty);
    writer.reserve(estimatedSize(entries));
    writer.beginArray();
    for (const RequestHistoryEntry& entry : entries)
        writeEntry(writer, entry);
    writer.endArray();
    return writer.finish();
}

std::optional<std::vector<RequestHistoryEntry>> RequestHistoryStore::decode(std::string_view text,
                                                                            std::size_t limit) {
    return decodeKept(limit, [&](const tarn::json::ElementSink& sink) {
        return tarn::json::parseHandingOver(text, {}, sink);
    });
}

std::vector<RequestHistoryEntry> RequestHistoryStore::load() {
    std::vector<RequestHistoryEntry> entries;
    {
        std::lock_guard lock(m_lock);
        // What a killed save left beside the file; only old ones, for
        // another store may be writing the same file now.
        if (!std::exchange(m_tidied, true))
            tarn::files::removeStaleTemporaries(m_fileURL, std::chrono::minutes(1));
        readLocked(&entries);
    }
    return entries;
}

tarn::files::LastKnownFile RequestHistoryStore::lastKnownLocked() const {
    if (!m_known)
        return tarn::files::LastKnownFile::unknown();
    return m_known->stamp ? tarn::files::LastKnownFile::stamped(*m_known->stamp)
                          : tarn::files::LastKnownFile::absent();
}

void RequestHistoryStore::rememberAbsentLocked() {
    m_known = KnownFile{};
}

void RequestHistoryStore::rememberWrittenLocked(std::string_view text,
                                                const tarn::files::FileStamp& stamp) {
    m_known = KnownFile{.stamp = stamp, .length = text.size()};
    try {
        m_known->digest = tarn::TarnChecksum::sha256Of(text);
    } catch (const std::exception&) {
        // Without it a touched file counts as changed: kept, not lost.
    }
}

void RequestHistoryStore::keepOutsideChangeLocked(Preparation& preparation) {
    if (!preparation.mayReplace || !m_known)
        return;
    const std::optional<tarn::files::FileStamp> now = tarn::files::stampOf(m_fileURL);
    if (!now || (m_known->stamp && *now == *m_known->stamp))
        return; // nothing there, or our own file
    // Copied rather than moved, so that a reader never finds the file gone;
    // one we may not read is moved.
    std::optional<tarn::files::StampedContent> theirs;
    bool readable = true;
    try {
        theirs = tarn::files::readStampedFile(m_fileURL);
        if (!theirs)
            return; // gone meanwhile
    } catch (const tarn::PlatformError&) {
        readable = false;
    }
    // Touched, or copied back as it was: the same bytes are no change.
    if (readable && m_known->digest && theirs->bytes.size() == m_known->length) {
        try {
            if (tarn::TarnChecksum::sha256Of(theirs->bytes) == *m_known->digest) {
                m_known->stamp = theirs->stamp;
                return;
            }
        } catch (const std::exception&) {
            // Without a digest: kept below, never lost.
        }
    }
    const auto time = std::chrono::system_clock::now();
    try {
        if (readable) {
            noteKeptLocked(tarn::files::keepVersion(m_fileURL, kChangedLabel, theirs->bytes, time),
                           "", preparation.warning);
        } else if (std::optional<fs::path> moved =
                       tarn::files::moveAside(m_fileURL, kChangedLabel, time)) {
            noteKeptLocked({.path = std::move(*moved)}, "", preparation.warning);
        }
        // Theirs is kept: what is at the path now may be replaced, and only
        // that - a later version is kept in turn.
        m_known = KnownFile{.stamp = readable ? std::optional(theirs->stamp) : std::nullopt};
    } catch (const tarn::PlatformError& error) {
        preparation.mayReplace = false;
        if (!preparation.warning.empty())
            preparation.warning += ' ';
        preparation.warning += "The history file " + m_fileURL.string() +
                               " was changed by another program and could not be kept aside (" +
                               error.what() + "); it is not replaced.";
    }
}

void RequestHistoryStore::noteKeptLocked(const tarn::files::KeptVersion& kept,
                                         std::string_view when, std::string& warning) {
    const auto add = [&warning](const std::string& sentence) {
        warning += warning.empty() ? "" : " ";
        warning += sentence;
    };
    const std::string file = "The history file " + m_fileURL.string();
    if (kept.keptBefore) {
        add(file + " was changed by another program" + std::string(when) +
            " back to the version already kept as " + kept.path.string() + ".");
    } else {
        m_changedFilesKept.push_back(kept.path);
        add(file + " was changed by another program" + std::string(when) +
            "; its version is kept as " + kept.path.string() + ".");
    }
    for (const fs::path& removed : kept.removed)
        add("The oldest kept version of the history file, " + removed.string() +
            ", was removed: at most " + std::to_string(tarn::files::keptVersionsPerFile) +
            " are kept.");
}

bool RequestHistoryStore::fileChangedSinceLastWrite() {
    std::lock_guard lock(m_lock);
    return m_known && tarn::files::stampOf(m_fileURL) != m_known->stamp;
}

std::vector<fs::path> RequestHistoryStore::takeChangedFilesKept() {
    std::lock_guard lock(m_lock);
    return std::exchange(m_changedFilesKept, {});
}

void RequestHistoryStore::readLocked(std::vector<RequestHistoryEntry>* entries) {
    tarn::files::FileStamp stamp;
    switch (readEntries(m_fileURL, static_cast<std::size_t>(m_maxEntries), entries, stamp)) {
    case ReadOutcome::absent:
        m_fileState = FileState::safeToReplace;
        rememberAbsentLocked();
        break;
    case ReadOutcome::readable:
        m_fileState = FileState::safeToReplace;
        m_known = KnownFile{.stamp = stamp};
        break;
    case ReadOutcome::unreadable:
        m_fileState = FileState::unreadable;
        m_known.reset();
        break;
    }
}

RequestHistoryStore::Preparation RequestHistoryStore::setAsideIfUnreadableLocked() {
    if (m_fileState == FileState::unknown) {
        // Nothing has been loaded through this store: make sure what is there
        // is a history before it goes.
        readLocked(nullptr);
    }
    if (m_fileState != FileState::unreadable)
        return {};
    try {
        const std::optional<fs::path> aside =
            tarn::files::moveAside(m_fileURL, std::chrono::system_clock::now());
        m_fileState = FileState::safeToReplace;
        rememberAbsentLocked();
        if (!aside)
            return {};
        return {.mayReplace = true,
                .warning = "The history file " + m_fileURL.string() +
                           " could not be read; it was kept as " + aside->string() +
                           " and a new one was started.",
                .keptAs = aside};
    } catch (const tarn::PlatformError& error) {
        return {.mayReplace = false,
                .warning = "The history file " + m_fileURL.string() +
                           " could not be read and could not be set aside (" + error.what() +
                           "); the history is not saved until it can be.",
                .keptAs = m_fileURL};
    }
}

std::optional<tarn::PlatformError>
RequestHistoryStore::save(const std::vector<RequestHistoryEntry>& entries) {
    const std::size_t count = std::min(entries.size(), static_cast<std::size_t>(m_maxEntries));
    // Encoded before the file is looked at: a version another program puts
    // there while a long history is encoded is then seen by the check.
    std::string text;
    try {
        text = encode(std::span(entries).first(count));
    } catch (const std::exception&) {
        // Nothing is written rather than something partial.
        return tarn::PlatformError("Quiller", kSaveErrorCode, "The history could not be encoded.");
    }
    std::string warning;
    std::optional<tarn::PlatformError> failure;
    {
        std::lock_guard lock(m_lock);
        Preparation preparation = setAsideIfUnreadableLocked();
        const bool readable = preparation.mayReplace;
        keepOutsideChangeLocked(preparation);
        warning = std::move(preparation.warning);
        if (!preparation.mayReplace) {
            failure = readable ? changedFileStays(m_fileURL) : unreadableFileStays(m_fileURL);
        } else {
            try {
                const tarn::files::Replacement replacement =
                    tarn::files::replaceFile(m_fileURL, text, lastKnownLocked(), kChangedLabel);
                if (replacement.keptAside)
                    noteKeptLocked(*replacement.keptAside, " while it was saved", warning);
                // Ours as written: a version another program puts there from
                // now on is theirs, however soon it comes.
                rememberWrittenLocked(text, replacement.written);
            } catch (const tarn::PlatformError& error) {
                // The previous file, if any, is untouched; the caller's list
                // in memory stays as it is. One whose rename went through
                // before the failure is not known any more.
                if (m_known && tarn::files::stampOf(m_fileURL) != m_known->stamp)
                    m_known.reset();
                failure = error;
            }
        }
    }
    if (!warning.empty())
        m_warn(warning);
    return failure;
}

std::optional<tarn::PlatformError> RequestHistoryStore::clear() {
    std::string warning;
    std::optional<tarn::PlatformError> failure;
    {
        std::lock_guard lock(m_lock);
        // A file the user never saw as history is not theirs to clear.
        Preparation preparation = setAsideIfUnreadableLocked();
        const bool readable = preparation.mayReplace;
        // Another program's history is not the user's to clear: kept aside,
        // which clears the file as well.
        keepOutsideChangeLocked(preparation);
        warning = std::move(preparation.warning);
        if (!preparation.mayReplace) {
            failure = readable ? changedFileStays(m_fileURL) : unreadableFileStays(m_fileURL);
        } else {
            // The check above and the removal are apart: a version another
            // program puts there in between is taken by the removal and kept.
            try {
                if (const std::optional<tarn::files::KeptVersion> kept =
                        tarn::files::removeFile(m_fileURL, lastKnownLocked(), kChangedLabel))
                    noteKeptLocked(*kept, " while it was cleared", warning);
                rememberAbsentLocked();
            } catch (const tarn::PlatformError& error) {
                failure = error;
            }
        }
    }
    if (!warning.empty())
        m_warn(warning);
    return failure;
}

std::optional<fs::path> RequestHistoryStore::setUnreadableFileAside() {
    Preparation preparation;
    {
        std::lock_guard lock(m_lock);
        if (m_fileState != FileState::unreadable)
            return std::nullopt;
        preparation = setAsideIfUnreadableLocked();
    }
    if (!preparation.warning.empty())
        m_warn(preparation.warning);
    return preparation.keptAs;
}

} // namespace quiller
