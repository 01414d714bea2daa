// Runs one command and writes its wall time and peak memory to file descriptor 3 as
// "SECONDS PEAK_KIB", then exits with the command's status (1 when it did not exit
// normally). The benchmarks start their measured processes through it: a process started
// straight from a benchmark inherits the benchmark's own peak memory as its starting
// figure (exec takes over the high-water mark of the address space it replaces), so a
// small client would be charged with everything the benchmark holds. This program
// holds almost nothing, so what it reports is the command's own peak.
//   marlox_measure_run PROGRAM [ARGS...]      (PROGRAM looked up on PATH)
#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    fcntl(3, F_SETFD, FD_CLOEXEC); // the figures are ours, not the command's
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[1], nullptr, nullptr, argv + 1, environ) != 0)
        return 127;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return 1;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (FILE *figures = fdopen(3, "w")) {
        std::fprintf(figures, "%.6f %ld\n", elapsed.count(), usage.ru_maxrss);
        std::fclose(figures);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
