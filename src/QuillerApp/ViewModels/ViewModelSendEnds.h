#pragma once

// The ends of a send: what the view model stores, records in the history and
// says when the active request's send answers, fails or is stopped. Each call
// takes the request as it went out; `secrets` are the secret values of the
// environment it went out with, kept out of the history entry.
//
// Threads: the main thread only, like the view model it works on.

#include "QuillerApp/ViewModels/QuillerViewModel.h"

#include <chrono>
#include <string>

namespace quiller {

class ViewModelSendEnds {
public:
    explicit ViewModelSendEnds(QuillerViewModel& owner) : m_owner(owner) {}

    QuillerViewModel::JobEnd succeeded(const APIRequestSpec& spec, HTTPResponseSnapshot snapshot,
                                       const VariableMap& variables, const SecretValues& secrets);
    QuillerViewModel::JobEnd failed(const APIRequestSpec& spec, const VariableMap& variables,
                                    const SecretValues& secrets,
                                    std::chrono::steady_clock::time_point start,
                                    JobFailure failure);
    // A send that ended without an answer, failed or stopped: its error entry.
    void recordFailed(const APIRequestSpec& spec, const VariableMap& variables,
                      const SecretValues& secrets, std::chrono::steady_clock::time_point start,
                      const std::string& errorMessage);
    void recordSuccess(const APIRequestSpec& spec, const HTTPResponseSnapshot& snapshot,
                       const VariableMap& variables, const SecretValues& secrets);

private:
    QuillerViewModel& m_owner;
};

} // namespace quiller
