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
    unsigned flags = 0;
    // Clock ticks after boot: with the pid, names one process for good.
    std::uint64_t start = 0;
    // Where its environment lies in its memory; both 0 while an exec has
    // replaced its memory and not yet laid the new environment out, or
    // when /proc does not show them to us.
    std::uint64_t environmentStart = 0;
    std::uint64_t environmentEnd = 0;
};

// PF_KTHREAD: a kernel thread has no memory of its own, so no environment.
constexpr unsigned kKernelThread = 0x00200000;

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
    // last ")" are plain: state, parent, group, ..., flags 7th, the start
    // 20th, ..., the environment's bounds 48th and 49th.
    const std::size_t close = stat->rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::string_view rest = std::string_view(*stat).substr(close + 1);
    Process process{.pid = pid};
    for (int field = 0; field < 49; ++field) {
        const std::size_t begin = rest.find_first_not_of(" \n");
        if (begin == std::string_view::npos)
            return field >= 20 ? std::optional(process) : std::nullopt;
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
        else if (field == 6)
            number(process.flags);
        else if (field == 19)
            number(process.start);
        else if (field == 47)
            number(process.environmentStart);
        else if (field == 48)
            number(process.environmentEnd);
    }
    return process;
}

bool living(const Process& process) {
    return process.state != 'Z' && process.state != 'X' && process.state != 0;
}

enum class Marking { carries, lacks, unsettled };

// Whether `process` carries the mark. A process in the middle of an exec
// shows an empty environment for a moment - its new memory holds none until
// the program is loaded - and one just started by a member that already
// ended is found by the mark alone; so an empty read counts only once /proc
// says that the environment really is empty, and is otherwise asked again.
Marking marking(const Process& process, const std::string& mark) {
    const auto environment = readProcFile("/proc/" + std::to_string(process.pid) + "/environ");
    // Not ours to read: not ours to end either.
    if (!environment)
        return Marking::lacks;
    if (environment->empty()) {
        if ((process.flags & kKernelThread) != 0)
            return Marking::lacks;
        const auto now = readProcess(process.pid);
        if (!now || now->start != process.start || !living(*now))
            return Marking::lacks;
        const bool empty = now->environmentEnd != 0 && now->environmentEnd == now->environmentStart;
        return empty ? Marking::lacks : Marking::unsettled;
    }
    // Entries end with a NUL each.
    std::string_view entries(*environment);
    while (!entries.empty()) {
        const std::size_t end = entries.find('\0');
        if (entries.substr(0, end) == mark)
            return Marking::carries;
        if (end == std::string_view::npos)
            break;
        entries.remove_prefix(end + 1);
    }
    return Marking::lacks;
}

// How long a sweep asks again about processes whose environment is in the
// middle of an exec: far longer than loading a program takes.
constexpr std::chrono::milliseconds kSettleWait{500};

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
    std::vector<const Process*> unsettled;
    for (const Process& process : all) {
        if (!living(process))
            continue;
        const Marking marked = marking(process, mark);
        if (marked == Marking::carries)
            tree.insert(process.pid);
        else if (marked == Marking::unsettled)
            unsettled.push_back(&process);
    }
    const auto settleBy = std::chrono::steady_clock::now() + kSettleWait;
    while (!unsettled.empty() && std::chrono::steady_clock::now() < settleBy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::erase_if(unsettled, [&](const Process* process) {
            const Marking marked = marking(*process, mark);
            if (marked == Marking::carries)
                tree.insert(process->pid);
            return marked != Marking::unsettled;
        });
    }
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
