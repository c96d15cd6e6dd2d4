// The secret values the keychain holds, read after start-up: a keyring that is
// slow to answer, or never does, must not keep the window from showing.

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "TarnKit/Utilities/TarnAppLogger.h"

#include <utility>

namespace quiller {

void QuillerViewModel::readStoredSecrets() {
    m_secretsReadPending = true;
    m_secretsRead =
        runJob([store = m_ports.workspaceStore](
                   std::stop_token stop) { return store->loadSecrets(std::move(stop)); },
               [this](const std::vector<StoredSecret>& secrets) { storedSecretsRead(secrets); },
               [this](const JobFailure&) {
                   // Nothing was read: the rows stay empty, as after a time-out.
                   m_secretsReadPending = false;
               });
    m_keyringWaitTimer =
        m_ports.main->postAfter(keyringAnswerWait, tarn::guarded(m_alive, [this] {
                                    m_keyringWaitTimer.reset();
                                    if (!m_secretsReadPending)
                                        return;
                                    m_logger.warn("The system keyring has not answered; secret "
                                                  "values stay empty until it does",
                                                  "keychain");
                                    showToast(text("The system keyring did not answer. Secret "
                                                   "values stay empty until it does.",
                                                   "Sistem anahtarlığı yanıt vermedi. Gizli "
                                                   "değerler o yanıt verene kadar boş kalacak."),
                                              true);
                                }));
}

void QuillerViewModel::storedSecretsRead(const std::vector<StoredSecret>& secrets) {
    m_secretsReadPending = false;
    if (m_keyringWaitTimer) {
        m_ports.main->cancel(*m_keyringWaitTimer);
        m_keyringWaitTimer.reset();
    }
    std::vector<APIEnvironmentProfile> environments = m_environments;
    bool filled = false;
    for (APIEnvironmentProfile& environment : environments) {
        for (KeyValueRow& row : environment.variables) {
            // A row the user filled meanwhile holds a newer value.
            if (!row.isSecret || !row.value.empty())
                continue;
            for (const StoredSecret& secret : secrets) {
                if (secret.environmentID == environment.id && secret.key == row.key) {
                    row.value = secret.value;
                    filled = true;
                }
            }
        }
    }
    if (!filled)
        return;
    // Nothing to save: the store knows these values, and the file never
    // holds them.
    setEnvironments(std::move(environments));
    shareSecretValues();
}

} // namespace quiller
