#include "QuillerApp/ViewModels/BoundedText.h"

#include "TarnKit/Text/UnicodeText.h"

namespace quiller::boundedText {
namespace {

bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

bool isLineBreak(char byte) {
    return byte == '\n' || byte == '\r';
}

// Where the first line starts, and its first `characters` + 1 characters
// (or fewer, when a line break or the end comes first).
struct LineStart {
    std::size_t start = 0;
    std::string_view piece{};
};

LineStart lineStart(std::string_view text, std::size_t characters) {
    std::size_t start = 0;
    while (start < text.size() && isLineBreak(text[start]))
        ++start;
    // A line break never joins another character but CR LF, so the line
    // ends at the first character that holds one.
    const std::string_view rest = text.substr(start);
    const std::string_view prefix = tarn::text::prefixCharacters(rest, characters + 1);
    const std::size_t lineEnd = prefix.find_first_of("\r\n");
    return {start, lineEnd == std::string_view::npos ? prefix : prefix.substr(0, lineEnd)};
}

} // namespace

std::string firstLine(std::string_view text, std::size_t characters) {
    const std::string_view line = lineStart(text, characters).piece;
    const std::string_view shown = tarn::text::prefixCharacters(line, characters);
    if (shown.size() == line.size())
        return std::string(line);
    return std::string(shown) + "\u2026";
}

std::size_t firstLineReach(std::string_view text, std::size_t characters) {
    const LineStart line = lineStart(text, characters);
    return line.start + line.piece.size();
}

Tail lastBytes(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes)
        return {text, 0};
    std::size_t start = text.size() - bytes;
    while (start < text.size() && isContinuationByte(text[start]))
        ++start;
    return {text.substr(start), start};
}

std::string_view firstBytes(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes)
        return text;
    std::size_t end = bytes;
    while (end > 0 && isContinuationByte(text[end]))
        --end;
    return text.substr(0, end);
}

} // namespace quiller::boundedText
