// lixbake on the large generated level, single-threaded and on every
// processor in the same run: wall time, speedup, lixels lit per second and
// peak memory of each, and whether the outputs are the same bytes. Needs
// levelgen and bspbuild built beside lixbake. Usage: lixbake_lightpass_bench
// [threads] (default: every online processor).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Builds one level with the neighbouring tools in a temporary directory, lights it twice with
// different thread counts and compares the two runs. Spawn starts each program, waits for it and
// returns its time, peak memory and status. The output files of each run are read into memory
// straight after it, and the whole directory is removed at the end. The tools have to run in
// sequence, since each reads the file the one before it wrote.
extern char** environ;

namespace {

struct Run {
    double seconds = 0;
    long peakKb = 0;
    // Stays -1 when the program could not be started, which callers treat like any other nonzero
    // status.
    int status = -1;
};

// Runs a program with its standard output sent to outPath.
Run Spawn(const std::vector<std::string>& args, const std::string& dir, const std::string& outPath)
{
    Run run;
    std::vector<char*> argv;
    // The pointers borrow from args, which outlives the spawn, so no copies are needed.
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the child before the program starts, so relative names in args resolve
    // against dir while the parent's own directory stays unchanged.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this child alone; a total over all children would carry the
    // highest peak of earlier runs into later ones.
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKb = usage.ru_maxrss;
    // A program killed by signal 9 gives 137, as a shell would report it.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lixels kept, from the "%dKB final ... light map size." line.
long LixelsFromOutput(const std::string& out)
{
    size_t at = out.find("KB final");
    if (at == std::string::npos)
        return 0;
    size_t start = out.rfind('\n', at);
    // Goes back to the start of the line, where atol stops at the K: "512KB final" gives 512 *
    // 1024 = 524288, one lixel per byte.
    return std::atol(out.c_str() + (start == std::string::npos ? 0 : start + 1)) * 1024L;
}

std::string Tool(const char* name)
{
    return std::string(TOOL_BIN_DIR) + "/" + name;
}

}  // namespace

int main(int argc, char** argv)
{
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    int threads = argc > 1 ? std::atoi(argv[1]) : static_cast<int>(online);
    char dir[] = "/tmp/lightpass_bench_XXXXXX";
    if (!mkdtemp(dir)) {
        std::printf("cannot make a temporary directory\n");
        return 1;
    }
    std::string base = dir;
    if (Spawn({Tool("levelgen"), "-p", "bench", "big.tn1"}, base, base + "/levelgen.out").status ||
        Spawn({Tool("bspbuild"), "big.tn1", "big.tn2"}, base, base + "/bspbuild.out").status) {
        std::printf("cannot generate the level (levelgen and bspbuild built?)\n");
        return 1;
    }
    const int counts[2] = {1, threads};
    Run runs[2];
    std::string outputs[2][3];
    for (int i = 0; i < 2; i++) {
        std::string runDir = base + "/j" + std::to_string(counts[i]);
        mkdir(runDir.c_str(), 0755);
        // The input path is relative to runDir, so both runs read the same big.tn2 but write their
        // own results.
        runs[i] = Spawn({Tool("lixbake"), "-j" + std::to_string(counts[i]), "../big.tn2", "lit.tn3"},
                        runDir, runDir + "/stdout");
        outputs[i][0] = ReadAll(runDir + "/lit.tn3");
        outputs[i][1] = ReadAll(runDir + "/lit.tb3");
        outputs[i][2] = ReadAll(runDir + "/stdout");
    }
    long lixels = LixelsFromOutput(outputs[0][2]);
    std::printf("level           bench preset, %ld lixels kept\n", lixels);
    std::printf("processors      %ld online\n", online);
    for (int i = 0; i < 2; i++)
        std::printf("-j%-3d           %.2f s, %.0f lixels/s, peak %ld KB (exit %d)\n", counts[i],
                    runs[i].seconds, lixels / runs[i].seconds, runs[i].peakKb, runs[i].status);
    // 40 s against 8 s is a speedup of 5.00; with 8 threads the printed target is 6.00.
    double speedup = runs[0].seconds / runs[1].seconds;
    double memory = double(runs[1].peakKb) / runs[0].peakKb;
    // The captured standard output is left out of the comparison. Files that cannot be read come
    // back as empty strings and would compare equal, so the return below also tests both exit
    // statuses.
    bool same = outputs[0][0] == outputs[1][0] && outputs[0][1] == outputs[1][1];
    std::printf("speedup         %.2f (target at least %.2f)\n", speedup, 0.75 * threads);
    std::printf("peak memory     %.2f x (target at most 1.5)\n", memory);
    std::printf("outputs         %s\n", same ? "identical" : "DIFFERENT");
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    return same && runs[0].status == 0 && runs[1].status == 0 ? 0 : 1;
}
