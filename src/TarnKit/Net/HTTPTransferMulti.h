#pragma once

// Internals of HTTPTransfer: the multi handle of the calling thread. Included
// by the transfer's sources only.

#include "TarnKit/Net/HTTPTransferSupport.h"

#include <curl/curl.h>
#include <optional>
#include <utility>
#include <vector>

namespace tarn::detail {

// The multi handle that drives the transfers of the calling thread, made on
// its first transfer and kept for the next ones: making one costs a socket
// pair (its wake-up channel), four descriptor flags and two closes besides
// its tables, as much again as a small loopback exchange. It holds nothing
// of one transfer that another could see: each transfer's connections and
// DNS answers live in a share of its own (see transferShare()).
//
// Transfers driven together (performEach) are attached to it at the same
// time and move on together; the verdict on a transfer that ends is kept
// here until its own hop picks it up.
class ThreadMulti {
public:
    static CURLM* acquire();

    // After a failure of the multi interface itself: the next transfer makes
    // a new one rather than trust this one's state.
    [[noreturn]] static void fail(CURLMcode code);

    // Moves every attached transfer on as far as it can go without waiting.
    static void perform(CURLM* multi);

    // Waits at most `waitMs` for the network or a wake-up.
    static void poll(CURLM* multi, int waitMs);

    // curl's verdict on `easy` once it has ended.
    static std::optional<CURLcode> takeResult(CURL* easy);

    // A transfer attached to the handle for one hop.
    class Attachment {
    public:
        Attachment(CURLM* multi, CURL* easy);
        ~Attachment();
        Attachment(const Attachment&) = delete;
        Attachment& operator=(const Attachment&) = delete;

    private:
        CURLM* m_multi;
        CURL* m_easy;
    };

private:
    static ThreadMulti& instance();

    MultiHandle m_handle;
    bool m_broken = false;
    int m_attached = 0;
    std::vector<std::pair<CURL*, CURLcode>> m_finished;
};

} // namespace tarn::detail
