#include "TarnKit/JSON/JSONStream.h"

#include "TarnKit/IO/Files.h"
#include "TarnKit/JSON/JSON.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <nlohmann/json.hpp>
#include <utility>

namespace tarn::json {
namespace {

using nlohmann::json;

// Builds the tree as the parser reports it, handing the elements of the
// arrays at the path over as they complete. One level per open container.
class HandingOverBuilder {
public:
    HandingOverBuilder(const ElementPath& path, const ElementSink& sink)
        : m_path(path), m_sink(sink) {}

    json takeDocument() { return std::move(m_document); }

    bool null() { return scalar(json()); }
    bool boolean(bool value) { return scalar(json(value)); }
    bool number_integer(json::number_integer_t value) { return scalar(json(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return scalar(json(value)); }
    bool number_float(json::number_float_t value, const json::string_t&) {
        return scalar(json(value));
    }
    // Copied, not moved: `value` is the lexer's buffer, which keeps its room
    // for the next string only while it keeps its storage.
    bool string(json::string_t& value) { return scalar(json(value)); }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(json::value_t::object, false); }
    bool key(json::string_t& value) {
        m_levels.back().key = value;
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(json::value_t::array, true); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    // Path steps matched on the way to a container that lies on the path.
    static constexpr int offPath = -1;

    struct Level {
        json* value = nullptr; // nothing while the level is only checked
        bool isArray = false;
        int matched = offPath;
        std::string key{};
        std::size_t count = 0; // elements begun (arrays)
        bool wantsNoMore = false;
        // The element being handed over, with its index in its array.
        bool isElement = false;
        std::size_t index = 0;
    };

    // Where a value that begins now goes.
    struct Place {
        json* slot = nullptr; // nothing: checked only, or handed over as it is
        bool handOver = false;
        std::size_t index = 0;
        int matched = offPath;
    };

    Place placeNext() {
        if (m_levels.empty())
            return {&m_document, false, 0, 0};
        Level& parent = m_levels.back();
        const std::size_t index = parent.isArray ? parent.count++ : 0;
        if (parent.matched == static_cast<int>(m_path.size()) && parent.isArray) {
            if (parent.wantsNoMore || parent.value == nullptr)
                return {};
            // Elements complete in the order they begin: this one is the
            // next the sink hears.
            parent.value->emplace_back(m_handedOver);
            return {nullptr, true, index, offPath};
        }
        int matched = offPath;
        if (parent.matched >= 0 && parent.matched < static_cast<int>(m_path.size())) {
            const PathStep& step = m_path[static_cast<std::size_t>(parent.matched)];
            if (step ? !parent.isArray && parent.key == *step : parent.isArray)
                matched = parent.matched + 1;
        }
        if (parent.value == nullptr)
            return {};
        if (parent.isArray) {
            parent.value->emplace_back();
            return {&parent.value->back(), false, index, matched};
        }
        return {&(*parent.value)[parent.key], false, index, matched};
    }

    bool scalar(json value) {
        const Place place = placeNext();
        if (place.handOver)
            return handOver(std::move(value), place.index);
        if (place.slot != nullptr)
            *place.slot = std::move(value);
        return true;
    }

    bool open(json::value_t type, bool isArray) {
        if (m_levels.size() >= maxDepth)
            return false;
        const Place place = placeNext();
        Level level{.isArray = isArray, .matched = place.matched};
        if (place.handOver) {
            m_element = json(type);
            level.value = &m_element;
            level.isElement = true;
            level.index = place.index;
        } else if (place.slot != nullptr) {
            *place.slot = json(type);
            level.value = place.slot;
        }
        m_levels.push_back(std::move(level));
        return true;
    }

    bool close() {
        const Level level = std::move(m_levels.back());
        m_levels.pop_back();
        if (level.isElement)
            return handOver(std::move(m_element), level.index);
        return true;
    }

    bool handOver(json element, std::size_t index) {
        ++m_handedOver;
        if (m_sink(std::move(element), index) == ElementWish::noMore)
            m_levels.back().wantsNoMore = true;
        return true;
    }

    const ElementPath& m_path;
    const ElementSink& m_sink;
    json m_document;
    json m_element;
    std::vector<Level> m_levels;
    std::size_t m_handedOver = 0;
};

// A file's bytes as the parser's input, a piece at a time. Notes a NUL byte,
// which the parser would take for the end of its input.
class PieceSource {
public:
    explicit PieceSource(files::PieceReader& reader) : m_reader(reader) {}

    bool atEnd() {
        if (m_position < m_length)
            return false;
        m_length = m_reader.read(m_buffer.data(), m_buffer.size());
        m_position = 0;
        return m_length == 0;
    }
    const char& current() {
        const char& byte = m_buffer[m_position];
        if (byte == '\0')
            m_sawNul = true;
        return byte;
    }
    void advance() { ++m_position; }
    bool sawNul() const { return m_sawNul; }

private:
    files::PieceReader& m_reader;
    std::array<char, 1 << 16> m_buffer{};
    std::size_t m_position = 0;
    std::size_t m_length = 0;
    bool m_sawNul = false;
};

class PieceIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    PieceIterator() = default;
    explicit PieceIterator(PieceSource* source) : m_source(source) {}

    reference operator*() const { return m_source->current(); }
    PieceIterator& operator++() {
        m_source->advance();
        return *this;
    }
    PieceIterator operator++(int) {
        PieceIterator before = *this;
        m_source->advance();
        return before;
    }
    bool operator==(const PieceIterator& other) const { return atEnd() == other.atEnd(); }

private:
    bool atEnd() const { return m_source == nullptr || m_source->atEnd(); }

    PieceSource* m_source = nullptr;
};

} // namespace

std::optional<json> parseHandingOver(std::string_view text, const ElementPath& path,
                                     const ElementSink& sink) {
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    HandingOverBuilder builder(path, sink);
    if (!json::sax_parse(text.data(), text.data() + text.size(), &builder))
        return std::nullopt;
    return builder.takeDocument();
}

std::optional<json> parseFileHandingOver(const std::filesystem::path& file, const ElementPath& path,
                                         const ElementSink& sink, bool& missing) {
    std::optional<files::PieceReader> reader = files::PieceReader::open(file);
    missing = !reader;
    if (!reader)
        return std::nullopt;
    return parseHandingOver(*reader, path, sink);
}

std::optional<json> parseHandingOver(files::PieceReader& reader, const ElementPath& path,
                                     const ElementSink& sink) {
    PieceSource source(reader);
    HandingOverBuilder builder(path, sink);
    if (!json::sax_parse(PieceIterator(&source), PieceIterator(), &builder) || source.sawNul())
        return std::nullopt;
    return builder.takeDocument();
}

} // namespace tarn::json
