#include "TarnKit/IO/ProcessTree.h"

#include "TarnKit/Base/UUID.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarn::ProcessTree {
namespace {

// What /proc tells of one process.
struct Process {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    char state = 0;
    // Clock ticks after boot: with the pid, names one process for good.
    std::uint64_t start = 0;
};

// The whole of a small /proc file, or nothing when it cannot be read.
std::optional<std::string> readProcFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string contents;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            ::close(fd);
            if (count < 0)
                return std::nullopt;
            return contents;
        }
        contents.append(buffer, static_cast<std::size_t>(count));
    }
}

std::optional<Process> readProcess(pid_t pid) {
    const auto stat = readProcFile("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return std::nullopt;
    // The command name may hold blanks and parentheses; the fields after the
    // last ")" are plain: state, parent, group, ... and the start, 20th.
    const std::size_t close = stat->rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::string_view rest = std::string_view(*stat).substr(close + 1);
    Process process{.pid = pid};
    for (int field = 0; field < 20; ++field) {
        const std::size_t begin = rest.find_first_not_of(' ');
        if (begin == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(begin);
        const std::string_view word = rest.substr(0, rest.find(' '));
        rest.remove_prefix(word.size());
        const auto number = [&](auto& value) {
            std::from_chars(word.data(), word.data() + word.size(), value);
        };
        if (field == 0)
            process.state = word.front();
        else if (field == 1)
            number(process.parent);
        else if (field == 2)
            number(process.group);
        else if (field == 19)
            number(process.start);
    }
    return process;
}

bool living(const Process& process) {
    return process.state != 'Z' && process.state != 'X' && process.state != 0;
}

bool carries(pid_t pid, const std::string& mark) {
    const auto environment = readProcFile("/proc/" + std::to_string(pid) + "/environ");
    if (!environment)
        return false;
    // Entries end with a NUL each.
    std::string_view entries(*environment);
    while (!entries.empty()) {
        const std::size_t end = entries.find('\0');
        if (entries.substr(0, end) == mark)
            return true;
        if (end == std::string_view::npos)
            break;
        entries.remove_prefix(end + 1);
    }
    return false;
}

// The living processes of the tree.
std::vector<Process> members(pid_t root, const std::string& mark) {
    std::vector<Process> all;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc)
        return {};
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(proc.get())) {
        const std::string_view name(entry->d_name);
        pid_t pid = 0;
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc{} ||
            pid == self)
            continue;
        if (auto process = readProcess(pid))
            all.push_back(*process);
    }
    std::set<pid_t> tree{root};
    for (const Process& process : all)
        if (living(process) && carries(process.pid, mark))
            tree.insert(process.pid);
    // Descendants of members, until a pass adds none.
    for (bool grew = true; grew;) {
        grew = false;
        for (const Process& process : all)
            if (tree.contains(process.parent) && tree.insert(process.pid).second)
                grew = true;
    }
    std::vector<Process> alive;
    for (const Process& process : all)
        if (tree.contains(process.pid) && living(process))
            alive.push_back(process);
    return alive;
}

// Signals `process` unless its number now names another one.
bool signalChecked(const Process& process, int signal) {
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, process.pid, 0));
    if (pidfd >= 0) {
        // Checked after the pidfd is held: a match means the pidfd is that
        // process, whatever happens to the number later.
        const auto now = readProcess(process.pid);
        const bool same = now && now->start == process.start;
        const bool sent = same && ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
        ::close(pidfd);
        return sent;
    }
    if (errno != ENOSYS)
        return false; // gone already
#endif
    const auto now = readProcess(process.pid);
    return now && now->start == process.start && ::kill(process.pid, signal) == 0;
}

} // namespace

std::string newMark() {
    return "TARN_PROCESS_TREE=" + UUID::random().string();
}

int signal(pid_t root, const std::string& mark, int signal, bool sparingRootGroup) {
    int signalled = 0;
    for (const Process& process : members(root, mark)) {
        if (sparingRootGroup && (process.pid == root || process.group == root))
            continue;
        if (signalChecked(process, signal))
            ++signalled;
    }
    return signalled;
}

void kill(pid_t root, const std::string& mark) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 1s;
    // A killed process lives on until the kernel has torn it down.
    while (signal(root, mark, SIGKILL, false) > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
}

} // namespace tarn::ProcessTree
