#pragma once

// Internals of HTTPTransfer: where the body of a final response goes. Included
// by the transfer's sources only; a collector and a sink belong to the thread
// that drives their transfer.

#include <cstddef>
#include <curl/curl.h>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::detail {

[[noreturn]] void throwBodyTooLarge();

// A body kept in memory, at most HTTPTransfer::kMaximumBodyBytes. It arrives
// in pieces of growing size instead of one buffer that doubles: growing would
// hold the old and the new buffer at once and copy the body again and again.
// A body whose length was announced goes into one piece of that size and is
// handed over without any copy. Every piece keeps kBodyPaddingBytes spare at
// its end, so the body handed over always has them.
class BodyCollector {
public:
    // A length announced by the server; reserving it costs address space
    // only, since untouched pages take no memory.
    void expect(curl_off_t length);

    void append(std::string_view bytes);

    bool empty() const { return m_size == 0; }

    // The body in one piece; each piece is released as soon as it is copied.
    std::string take();

private:
    void addBlock(std::size_t capacity);
    static std::size_t room(const std::string& block);

    std::vector<std::string> m_blocks;
    std::size_t m_size = 0;
};

// Where the body of the final response goes: kept, streamed, or (with
// neither) counted against the same bound as a kept one and let go.
struct BodySink {
    BodyCollector* buffer = nullptr;                               // perform
    const std::function<void(std::string_view)>* stream = nullptr; // stream
    std::size_t discarded = 0;                                     // performEach

    void deliver(std::string_view bytes);
};

} // namespace tarn::detail
