#include "TarnKit/Net/HTTPTransferBody.h"

#include "TarnKit/Net/HTTPTransfer.h"
#include "TarnKit/Net/HTTPTransferSupport.h"

#include <algorithm>
#include <utility>

namespace tarn::detail {
namespace {

// Pieces of a body of unknown length grow from the first size to the last.
constexpr std::size_t kFirstBlockBytes = 64 * 1024;
constexpr std::size_t kLargestBlockBytes = 16 * 1024 * 1024;

} // namespace

[[noreturn]] void throwBodyTooLarge() {
    throwURLError(URLErrorCode::dataLengthExceedsMaximum, "The response is larger than 256 MiB.");
}

void BodyCollector::expect(curl_off_t length) {
    if (m_blocks.empty() && length > 0)
        addBlock(static_cast<std::size_t>(
            std::min<curl_off_t>(length, HTTPTransfer::kMaximumBodyBytes)));
}

void BodyCollector::append(std::string_view bytes) {
    if (bytes.size() > HTTPTransfer::kMaximumBodyBytes - m_size)
        throwBodyTooLarge();
    m_size += bytes.size();
    while (!bytes.empty()) {
        if (m_blocks.empty() || room(m_blocks.back()) == 0)
            addBlock(std::clamp(m_size, kFirstBlockBytes, kLargestBlockBytes));
        std::string& block = m_blocks.back();
        const std::size_t take = std::min(bytes.size(), room(block));
        block.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
    }
}

std::string BodyCollector::take() {
    std::string whole;
    if (m_blocks.size() == 1) {
        // Moved out of the vector: returning front() of a temporary would copy.
        whole = std::move(m_blocks.front());
        m_blocks.clear();
        return whole;
    }
    whole.reserve(m_size + HTTPTransfer::kBodyPaddingBytes);
    for (std::string& block : m_blocks)
        whole.append(std::exchange(block, {}));
    m_blocks.clear();
    return whole;
}

void BodyCollector::addBlock(std::size_t capacity) {
    m_blocks.emplace_back().reserve(capacity + HTTPTransfer::kBodyPaddingBytes);
}

std::size_t BodyCollector::room(const std::string& block) {
    const std::size_t spare = block.capacity() - block.size();
    return spare > HTTPTransfer::kBodyPaddingBytes ? spare - HTTPTransfer::kBodyPaddingBytes : 0;
}

void BodySink::deliver(std::string_view bytes) {
    if (buffer != nullptr) {
        buffer->append(bytes);
    } else if (stream != nullptr) {
        (*stream)(bytes);
    } else {
        if (bytes.size() > HTTPTransfer::kMaximumBodyBytes - discarded)
            throwBodyTooLarge();
        discarded += bytes.size();
    }
}

} // namespace tarn::detail
