// Times one whole run of a program for the comparison scripts: from just
// before it is started to just after it has ended. Its standard output goes
// to a new file (as a pipe's reader would take it, without holding the
// writer up), its errors nowhere.
//
// Usage: quiller_run_timer OUTPUT PROGRAM [ARGUMENT...]
// Prints the time in microseconds; the program's own exit status is not
// looked at (diff reports differences with 1). Exits 2 when the program
// cannot be started.
//
// A shell that runs the program itself first copies its own memory map into
// the child (fork), and its "> file" empties the last run's output, inside
// the time on both counts. Here the last output goes before the clock
// starts, and posix_spawn shares the launcher's memory until the program is
// loaded, so that only the program's start, work, output and exit are timed,
// the same for ours and the peer.
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

long long nowMicroseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: quiller_run_timer OUTPUT PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    (void)::unlink(argv[1]);
    const int output = ::open(argv[1], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (output < 0 || nowhere < 0) {
        std::fprintf(stderr, "quiller_run_timer: cannot make %s\n", argv[1]);
        return 2;
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, output, 1);
    posix_spawn_file_actions_adddup2(&files, nowhere, 2);
    pid_t child = 0;
    const long long start = nowMicroseconds();
    const int error = ::posix_spawnp(&child, argv[2], &files, nullptr, argv + 2, environ);
    if (error != 0) {
        std::fprintf(stderr, "quiller_run_timer: cannot start %s (errno %d)\n", argv[2], error);
        return 2;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const long long end = nowMicroseconds();
    posix_spawn_file_actions_destroy(&files);
    std::printf("%lld\n", end - start);
    return 0;
}
