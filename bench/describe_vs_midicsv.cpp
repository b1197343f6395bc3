// SPDX-License-Identifier: GPL-3.0-or-later
// `qazmir-cli describe` and `midicsv` on the large benchmark song, side by side: each runs as its
// own process with its output thrown away, in turns, and the medians of wall time, processor
// time (user and system) and peak resident memory are printed for both, with their ratios.
//
//     describe_vs_midicsv [ROUNDS] [--cli=PATH]
//
// midicsv comes with Debian's `midicsv` package; GNU time (package `time`) measures the peak memory,
// because a child forked from this program would count this program's pages among its own. The
// floor line is qazmir-cli describing a song of a hundred events: what the program costs before
// it reads anything.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/large_song.h"

namespace {

struct Run {
    double wall;     // seconds
    double cpu;      // seconds, user and system
    double peakMiB;  // resident
};

/// Runs the program with its output to /dev/null and measures it from outside: wall and
/// processor time here, the peak memory by GNU time written to `peakFile`.
Run measure(const std::vector<std::string>& program, const std::string& peakFile) {
    std::vector<std::string> argv{"/usr/bin/time", "-f", "%M", "-o", peakFile};
    argv.insert(argv.end(), program.begin(), program.end());
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", program[0].c_str(), status);
        std::exit(1);
    }
    double peakKiB = 0;
    if (std::FILE* f = std::fopen(peakFile.c_str(), "r")) {
        if (std::fscanf(f, "%lf", &peakKiB) != 1)
            peakKiB = 0;
        std::fclose(f);
    }
    // GNU time's own processor time, a millisecond, is counted with its child's.
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return {std::chrono::duration<double>(end - start).count(),
            seconds(usage.ru_utime) + seconds(usage.ru_stime), peakKiB / 1024.0};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Medians {
    double wall, cpu, peakMiB;
};

Medians medians(const std::vector<Run>& runs) {
    std::vector<double> wall, cpu, peak;
    for (const Run& r : runs) {
        wall.push_back(r.wall);
        cpu.push_back(r.cpu);
        peak.push_back(r.peakMiB);
    }
    return {median(wall), median(cpu), median(peak)};
}

void print(const char* name, const Medians& m) {
    std::printf("%-22s wall %7.3f s   cpu %7.3f s   peak RSS %7.2f MiB\n", name, m.wall, m.cpu,
                m.peakMiB);
}

std::string writeSong(const std::string& path, std::int64_t events) {
    const qz::bench::SongBytes bytes = qz::bench::largeSong(events);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    std::string cli = QZ_CLI;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--cli=", 0) == 0)
            cli = a.substr(6);
        else
            rounds = std::max(1, std::atoi(a.c_str()));
    }
    char folder[] = "/tmp/qz-describe-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string large = writeSong(std::string(folder) + "/large.mid", qz::bench::kLargeSongEvents);
    const std::string small = writeSong(std::string(folder) + "/small.mid", 100);

    const std::string peak = std::string(folder) + "/peak";
    std::vector<Run> describe, midicsv, floor;
    for (int r = 0; r < rounds; ++r) {
        describe.push_back(measure({cli, "describe", large}, peak));
        midicsv.push_back(measure({"/usr/bin/midicsv", large}, peak));
        floor.push_back(measure({cli, "describe", small}, peak));
    }
    std::remove(large.c_str());
    std::remove(small.c_str());
    std::remove(peak.c_str());
    rmdir(folder);

    const Medians d = medians(describe);
    const Medians m = medians(midicsv);
    std::printf("%lld events, medians of %d rounds\n",
                static_cast<long long>(qz::bench::kLargeSongEvents), rounds);
    print("qazmir-cli describe", d);
    print("midicsv", m);
    print("qazmir-cli floor", medians(floor));
    std::printf("describe / midicsv:    wall %.2f   cpu %.2f   peak RSS %.2f\n", d.wall / m.wall,
                d.cpu / m.cpu, d.peakMiB / m.peakMiB);
    return 0;
}
