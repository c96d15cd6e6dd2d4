#pragma once

// Runs of the built application (or a program that starts it the same way)
// for the launch tests, and a wait on the files they write.

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quiller::testing {

// One run of a program, with the test's environment over the process's own;
// killed if the test leaves it running. With `output`, its standard output
// and error go to that file.
class LaunchedApplication {
public:
    explicit LaunchedApplication(
        const std::map<std::string, std::string>& environment,
        std::string program = QUILLER_EXECUTABLE,
        const std::optional<std::filesystem::path>& output = std::nullopt) {
        std::map<std::string, std::string> merged;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text(*entry);
            const std::size_t equals = text.find('=');
            if (equals != std::string::npos)
                merged[text.substr(0, equals)] = text.substr(equals + 1);
        }
        for (const auto& [name, value] : environment)
            merged[name] = value;
        std::vector<std::string> entries;
        entries.reserve(merged.size());
        for (const auto& [name, value] : merged)
            entries.push_back(name + "=" + value);
        std::vector<char*> envp;
        envp.reserve(entries.size() + 1);
        for (std::string& entry : entries)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        if (output) {
            ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output->c_str(),
                                               O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        }
        char* argv[] = {program.data(), nullptr};
        if (::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            m_pid = -1;
        ::posix_spawn_file_actions_destroy(&actions);
    }
    LaunchedApplication(const LaunchedApplication&) = delete;
    LaunchedApplication& operator=(const LaunchedApplication&) = delete;
    ~LaunchedApplication() {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    pid_t pid() const { return m_pid; }
    bool running() { return m_pid > 0 && !poll(); }
    // The exit status once it has exited within `limit`.
    std::optional<int> waitForExit(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!poll() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return m_status;
    }

private:
    bool poll() {
        if (m_status)
            return true;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
            return false;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }

    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// Whether a file at or under `path` holds `text` within `limit`.
inline bool waitForFileContaining(const std::filesystem::path& path, const std::string& text,
                                  std::chrono::milliseconds limit) {
    const auto holds = [&](const std::filesystem::path& file) {
        std::ifstream stream(file);
        const std::string content(std::istreambuf_iterator<char>(stream), {});
        return content.find(text) != std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error) && holds(path))
            return true;
        for (auto it = std::filesystem::recursive_directory_iterator(path, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_regular_file(error) && holds(it->path()))
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace quiller::testing
