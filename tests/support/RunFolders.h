#pragma once

#include "EnvironmentScope.h"
#include "TarnKit/Base/BuildInfo.h"
#include "TarnKit/Platform/UserDefaults.h"
#include "TarnKit/Utilities/TarnAppLogger.h"
#include "TemporaryFolder.h"

#include <memory>
#include <sys/types.h>
#include <unistd.h>

namespace tarn::testing {

// The process-wide stores that take their folder from the environment once,
// on first use and for the rest of the process (the preferences, the
// application's log), made before any test in folders of the run's own.
// Made by a test that points XDG_CONFIG_HOME or XDG_DATA_HOME at its own
// temporary folder, they would write into that folder again after it was
// removed, for every later test of the process; and outside any test, into
// the real home.
//
// Meant to be a static of main: a process that ends with exit() (a death
// test's child, which runs main again) removes its folders too, and a child
// forked without running main again leaves its parent's alone.
class RunFolders {
public:
    RunFolders() {
        EnvironmentScope folders;
        folders.set("XDG_CONFIG_HOME", (m_root->path() / "config").string());
        folders.set("XDG_DATA_HOME", (m_root->path() / "data").string());
        (void)UserDefaults::standard();
        (void)TarnAppLogger::shared(buildinfo::productName);
    }
    RunFolders(const RunFolders&) = delete;
    RunFolders& operator=(const RunFolders&) = delete;
    ~RunFolders() {
        if (::getpid() != m_owner)
            (void)m_root.release();
    }

private:
    std::unique_ptr<TemporaryFolder> m_root = std::make_unique<TemporaryFolder>("quiller-run");
    pid_t m_owner = ::getpid();
};

} // namespace tarn::testing
