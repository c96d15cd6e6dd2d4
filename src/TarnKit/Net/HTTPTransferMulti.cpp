#include "TarnKit/Net/HTTPTransferMulti.h"

#include <algorithm>

namespace tarn::detail {

CURLM* ThreadMulti::acquire() {
    ThreadMulti& self = instance();
    // A broken handle is replaced only once no transfer is attached to it.
    if ((self.m_broken && self.m_attached == 0) || !self.m_handle) {
        self.m_handle.reset(curl_multi_init());
        self.m_broken = false;
    }
    // curl does not say why; short memory is only one of the causes.
    if (!self.m_handle)
        throwSetUpFailed();
    return self.m_handle.get();
}

[[noreturn]] void ThreadMulti::fail(CURLMcode code) {
    instance().m_broken = true;
    throwForMultiCode(code);
}

void ThreadMulti::perform(CURLM* multi) {
    int running = 0;
    if (const CURLMcode code = curl_multi_perform(multi, &running); code != CURLM_OK)
        fail(code);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued))
        if (message->msg == CURLMSG_DONE)
            instance().m_finished.emplace_back(message->easy_handle, message->data.result);
}

void ThreadMulti::poll(CURLM* multi, int waitMs) {
    if (const CURLMcode code = curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
        code != CURLM_OK)
        fail(code);
}

std::optional<CURLcode> ThreadMulti::takeResult(CURL* easy) {
    auto& finished = instance().m_finished;
    const auto found = std::find_if(finished.begin(), finished.end(),
                                    [easy](const auto& entry) { return entry.first == easy; });
    if (found == finished.end())
        return std::nullopt;
    const CURLcode result = found->second;
    finished.erase(found);
    return result;
}

ThreadMulti::Attachment::Attachment(CURLM* multi, CURL* easy) : m_multi(multi), m_easy(easy) {
    if (const CURLMcode code = curl_multi_add_handle(multi, easy); code != CURLM_OK)
        throwForMultiCode(code);
    ++instance().m_attached;
}

ThreadMulti::Attachment::~Attachment() {
    curl_multi_remove_handle(m_multi, m_easy);
    ThreadMulti& self = instance();
    --self.m_attached;
    std::erase_if(self.m_finished, [this](const auto& entry) { return entry.first == m_easy; });
}

ThreadMulti& ThreadMulti::instance() {
    thread_local ThreadMulti multi;
    return multi;
}

} // namespace tarn::detail
