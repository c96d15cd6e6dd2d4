#pragma once

#include "QuillerCore/Models/RequestModel.h"
#include "TarnKit/Base/UUID.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

namespace quiller {
struct QuillerWorkspacePayload;
struct QuillerWorkspaceSnapshot;
struct SharedRequestCollection;
} // namespace quiller

namespace quiller::detail {

// Writes the workspace file's text: exactly the bytes of the suite's pretty
// writer over the payload's JSON form, but fast enough to run after every
// edit. Requests, the bulk of a workspace, are encoded once and their text is
// reused while they stay equal; the rest is small and encoded each time.
//
// One encoder per store; not shared between threads.
class WorkspaceFileEncoder {
public:
    // `payload` with `environments` in place of its own (the store passes them
    // with secret values blanked), into `out` in place of what it held. The
    // caller hands in the same string each time: allocating and first
    // touching a buffer the size of the file on every save would cost more
    // than the encoding itself.
    void encode(const QuillerWorkspacePayload& payload,
                const std::vector<APIEnvironmentProfile>& environments, std::string& out);
    // The same from a snapshot's pieces; a request piece the last encode saw
    // is known to be unchanged without comparing it.
    void encode(const QuillerWorkspaceSnapshot& snapshot,
                const std::vector<APIEnvironmentProfile>& environments, std::string& out);

    // Makes the texts of the requests of `collections` now, each kept for
    // its piece: a later encode of a snapshot that shares a piece takes its
    // text as it is. For the collections just loaded, so that the first save
    // after a load encodes only what changed since, not the whole workspace.
    // Ends early, keeping the texts made, once `stop` is requested.
    void prepare(const std::vector<std::shared_ptr<const SharedRequestCollection>>& collections,
                 std::stop_token stop = {});

private:
    struct CachedRequest {
        std::shared_ptr<const APIRequestSpec> request;
        std::string text; // pretty, indented as inside a collection
    };

    template <class Workspace>
    void encodeWorkspace(const Workspace& workspace,
                         const std::vector<APIEnvironmentProfile>& environments, std::string& out);
    // `shared` is the piece `request` belongs to, when it is one.
    const std::string& requestText(const APIRequestSpec& request,
                                   const std::shared_ptr<const APIRequestSpec>* shared);

    // Texts of the last encode, by request id, and those reused or made by
    // the current one; a request whose id another request of the workspace
    // already uses gets its text from m_scratch (a deque keeps references).
    std::unordered_map<tarn::UUID, CachedRequest> m_cache;
    std::unordered_map<tarn::UUID, CachedRequest> m_used;
    std::deque<std::string> m_scratch;
    std::size_t m_lastSize = 0;
};

} // namespace quiller::detail
