// Failures of the readers end the process (exit status 1, their error
// convention). Built with the linker's --wrap=exit, every call of exit from
// the project's code reaches __wrap_exit below; while RunReader is running
// a reader it jumps back into RunReader instead. Jumping skips destructors,
// so what the reader had allocated is abandoned: the fuzzers run with leak
// detection off, which costs nothing real, as the readers' models are kept
// until exit by design; the sanitized test run checks leaks instead.
//
// The jump target is the one piece of process-wide state here; a fuzz
// target runs one input at a time on one thread.
#include "fuzzharness.h"

#include <dirent.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status);

namespace {

// Exit statuses of the readers' failure forms (2: the table library's row
// growth).
constexpr int kFailureStatus = 1;
constexpr int kRowGrowthStatus = 2;

std::jmp_buf* gReaderJump = nullptr;

std::set<int> OpenDescriptors()
{
    std::set<int> open;
    if (DIR* folder = opendir("/proc/self/fd")) {
        const int own = dirfd(folder);
        while (dirent* entry = readdir(folder)) {
            const int fd = std::atoi(entry->d_name);
            if (entry->d_name[0] != '.' && fd != own)
                open.insert(fd);
        }
        closedir(folder);
    }
    return open;
}

const std::string& FuzzFolder()
{
    // Never freed: the exit handler that removes the folder runs after the
    // statics are destroyed.
    static const std::string* folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "toolchain-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(FuzzFolder(), ignored);
        });
        return new std::string(pattern);
    }();
    return *folder;
}

} // namespace

extern "C" void __wrap_exit(int status)
{
    if (gReaderJump && (status == kFailureStatus || status == kRowGrowthStatus))
        LeaveReader(ReaderEnd::kFailed);
    __real_exit(status);
}

bool InReader()
{
    return gReaderJump != nullptr;
}

void LeaveReader(ReaderEnd end)
{
    std::fflush(stdout);
    std::longjmp(*gReaderJump, static_cast<int>(end));
}

std::string WriteFuzzFile(const char* name, std::string_view bytes)
{
    const std::string path = FuzzFolder() + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

std::string WriteFuzzFile(const char* name, const uint8_t* data, size_t size)
{
    return WriteFuzzFile(name, std::string_view(reinterpret_cast<const char*>(data), size));
}

void RemoveFuzzFile(const char* name)
{
    std::remove((FuzzFolder() + "/" + name).c_str());
}

FuzzParts SplitFuzzInput(const uint8_t* data, size_t size)
{
    const std::string_view whole(reinterpret_cast<const char*>(data), size);
    const size_t at = whole.find(kFuzzFileSeparator);
    if (at == std::string_view::npos)
        return {whole, {}, false};
    return {whole.substr(0, at), whole.substr(at + kFuzzFileSeparator.size()), true};
}

ReaderEnd RunReader(const std::function<void()>& reader)
{
    // Kept across the jump: set before setjmp and not changed after it.
    const std::set<int> before = OpenDescriptors();
    std::jmp_buf jump;
    const int jumped = setjmp(jump);
    if (jumped == 0) {
        gReaderJump = &jump;
        reader();
        gReaderJump = nullptr;
        return ReaderEnd::kReturned;
    }
    gReaderJump = nullptr;
    // Files the reader had open stay open after the jump; close them so that
    // a long run does not run out of descriptors.
    for (int fd : OpenDescriptors())
        if (!before.count(fd))
            close(fd);
    return static_cast<ReaderEnd>(jumped);
}

ReaderEnd RunReaderOnFile(const char* name, const uint8_t* data, size_t size,
                          const std::function<void(const char* path)>& reader)
{
    const std::string path = WriteFuzzFile(name, data, size);
    return RunReader([&] { reader(path.c_str()); });
}
