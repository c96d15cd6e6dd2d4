#include "OwnXDisplay.h"

#include "ShellCommand.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarn::testing {
namespace {

// Starts `arguments` with standard output and error on /dev/null and `keep`
// (when not -1) left open in the child.
pid_t spawn(const std::vector<std::string>& arguments, int keep) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        if (keep >= 0)
            ::fcntl(keep, F_SETFD, 0);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

void end(pid_t& child) {
    if (child <= 0)
        return;
    ::kill(child, SIGTERM);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    child = -1;
}

} // namespace

OwnXDisplay::OwnXDisplay(const std::string& screen, bool windowManager) {
    // Xvfb picks a free display number itself and writes it to the pipe once
    // it accepts connections.
    int ready[2] = {-1, -1};
    if (::pipe2(ready, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe for Xvfb");
    m_server = spawn({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                      screen + "x24", "-nolisten", "tcp", "-noreset"},
                     ready[1]);
    ::close(ready[1]);
    std::string number;
    char character = 0;
    while (true) {
        const ssize_t got = ::read(ready[0], &character, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || character == '\n')
            break;
        number += character;
    }
    ::close(ready[0]);
    if (number.empty()) {
        stop();
        throw std::runtime_error("Xvfb did not start (is it installed?)");
    }
    m_name = ":" + number;
    if (!windowManager)
        return;

    ::setenv("DISPLAY", m_name.c_str(), 1);
    m_windowManager = spawn({"openbox"}, -1);
    // The window manager is in charge once it announces itself on the root
    // window; a window mapped before that is placed by nobody.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (runShell("DISPLAY=" + m_name + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")
               .output.find("window id") == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            stop();
            throw std::runtime_error("openbox did not take charge of " + m_name +
                                     " (are openbox and xprop installed?)");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

OwnXDisplay::~OwnXDisplay() {
    stop();
}

void OwnXDisplay::stop() {
    end(m_windowManager);
    end(m_server);
}

} // namespace tarn::testing
