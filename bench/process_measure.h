// Whole-process measurements for the benchmarks that compare against other
// programs: each run is a fresh process, timed from fork to exit as a user
// would see it (start-up, first touch of memory and exit included), with
// its peak resident set from the kernel's accounting (wait4's ru_maxrss).
// Runs of the subject and its peer alternate, so a noisy neighbour on the
// machine hits both; the median of each is reported.  CPU time (user and
// system) is printed beside the wall time: on a busy machine it shows what
// the wall time hides.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

struct ProcessRun {
    double seconds = 0;
    double cpu_seconds = 0;
    long peak_kib = 0;
};

inline double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// Runs argv to completion with its standard output thrown away; exits the
// benchmark when the program fails, because a figure of a failed run would
// mean nothing.
inline ProcessRun RunProcess(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        execvp(args[0], args.data());
        std::fprintf(stderr, "cannot run %s\n", args[0]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::perror("wait4");
        std::exit(2);
    }
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line;
        for (const std::string& a : argv) line += (line.empty() ? "" : " ") + a;
        std::fprintf(stderr, "benchmark run failed (status %d): %s\n", status, line.c_str());
        std::exit(2);
    }
    return {std::chrono::duration<double>(end - start).count(), Seconds(usage.ru_utime) + Seconds(usage.ru_stime),
            usage.ru_maxrss};
}

struct Subject {
    std::string name;
    std::vector<std::string> argv;
    std::vector<ProcessRun> runs;

    double MedianSeconds() const { return Median([](const ProcessRun& r) { return r.seconds; }); }
    double MedianCpuSeconds() const { return Median([](const ProcessRun& r) { return r.cpu_seconds; }); }
    double MedianPeakMiB() const { return Median([](const ProcessRun& r) { return r.peak_kib / 1024.0; }); }

private:
    template <class Field>
    double Median(Field field) const {
        std::vector<double> v;
        for (const ProcessRun& r : runs) v.push_back(field(r));
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
};

// One run of each first (not counted: it brings the programs and their
// libraries into the page cache, as they are for a user who runs them
// again), then `rounds` alternating runs.
inline void Measure(std::vector<Subject*> subjects, int rounds) {
    for (Subject* s : subjects) RunProcess(s->argv);
    for (int i = 0; i < rounds; ++i)
        for (Subject* s : subjects) s->runs.push_back(RunProcess(s->argv));
}

inline void PrintSubject(const Subject& s) {
    std::printf("  %-26s wall %7.3f s   cpu %7.3f s   peak RSS %7.1f MiB   (medians of %zu)\n", s.name.c_str(),
                s.MedianSeconds(), s.MedianCpuSeconds(), s.MedianPeakMiB(), s.runs.size());
}

// Prints subject/peer ratios and whether they meet the goals given as the
// highest acceptable ratios.
inline void PrintRatio(const Subject& subject, const Subject& peer, double time_goal, double memory_goal) {
    const double time = subject.MedianSeconds() / peer.MedianSeconds();
    const double memory = subject.MedianPeakMiB() / peer.MedianPeakMiB();
    const double cpu = subject.MedianCpuSeconds() / peer.MedianCpuSeconds();
    std::printf("  %s / %s:\n    wall time ratio %.2f (goal <= %.2f: %s), peak memory ratio %.2f (goal <= %.2f: %s),"
                " cpu time ratio %.2f\n",
                subject.name.c_str(), peer.name.c_str(), time, time_goal, time <= time_goal ? "met" : "NOT met", memory,
                memory_goal, memory <= memory_goal ? "met" : "NOT met", cpu);
    std::fflush(stdout);
}

// A file in /tmp with the given text, removed with the object: the scripts
// the measured programs run.
class TempFile {
public:
    TempFile(const std::string& suffix, const std::string& text) {
        path_ = "/tmp/dbi_bench_XXXXXX" + suffix;
        const int fd = mkstemps(path_.data(), static_cast<int>(suffix.size()));
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            std::perror("cannot write a benchmark file");
            std::exit(2);
        }
        close(fd);
    }
    ~TempFile() { unlink(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// An environment variable's value, or "" when it is not set.
inline std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

// A benchmark that cannot measure says why and stops.
[[noreturn]] inline void Fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(2);
}

inline int RoundsFromArgs(int argc, char** argv, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--rounds") return std::max(1, std::atoi(argv[i + 1]));
    return fallback;
}

}  // namespace bench
