#include "stashtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

TempDir::TempDir()
{
    char pattern[] = "/tmp/stashtest.XXXXXX";
    char* made = mkdtemp(pattern);
    if (!made)
        throw std::runtime_error("mkdtemp failed");
    path = made;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

RunResult RunStash(const std::string& directory, const std::vector<std::string>& args, const std::string& input)
{
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0)
        throw std::runtime_error("pipe failed");
    const std::string program = TOOL_BIN_DIR "/stash";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[0]);
        close(toChild[1]);
        close(fromChild[0]);
        close(fromChild[1]);
        if (chdir(directory.c_str()) != 0)
            _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    // The prompts read a single character, so the whole input fits the pipe.
    if (!input.empty() && write(toChild[1], input.data(), input.size()) < 0)
        ADD_FAILURE() << "could not feed standard input";
    close(toChild[1]);
    RunResult result{-1, ""};
    char chunk[4096];
    ssize_t got;
    while ((got = read(fromChild[0], chunk, sizeof chunk)) > 0)
        result.output.append(chunk, static_cast<size_t>(got));
    close(fromChild[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

void WriteFile(const std::string& path, const Bytes& data)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path)
{
    return fs::exists(fs::symlink_status(path));
}

Bytes ToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

std::vector<std::string> ListNames(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Bytes RandomBytes(size_t size, uint32_t seed)
{
    std::mt19937 generator(seed);
    Bytes data(size);
    for (uint8_t& b : data)
        b = static_cast<uint8_t>(generator());
    return data;
}

Bytes RunHeavyBytes(size_t size, uint32_t seed)
{
    std::mt19937 generator(seed);
    Bytes data;
    while (data.size() < size) {
        uint8_t value = static_cast<uint8_t>(generator());
        size_t run = 1 + generator() % 100;
        data.insert(data.end(), std::min(run, size - data.size()), value);
    }
    return data;
}

void PutInt32(Bytes& out, size_t at, int32_t value)
{
    for (int b = 0; b < 4; b++)
        out[at + b] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * b));
}

int32_t GetInt32(const Bytes& in, size_t at)
{
    uint32_t v = 0;
    for (int b = 0; b < 4; b++)
        v |= static_cast<uint32_t>(in[at + b]) << (8 * b);
    return static_cast<int32_t>(v);
}

Bytes BuildPack(const std::vector<HandEntry>& entries, uint8_t version, const std::string& title)
{
    Bytes pack(HEADER_SIZE, 0);
    std::copy(title.begin(), title.end(), pack.begin());
    pack[34] = 0x1A;
    pack[35] = 'O';
    pack[36] = 'P';
    pack[37] = 'K';
    pack[VERSION_AT] = version;
    pack[COMPRESSED_AT] = 1;
    std::vector<int32_t> offsets;
    for (const HandEntry& entry : entries) {
        offsets.push_back(static_cast<int32_t>(pack.size()));
        pack.insert(pack.end(), entry.data.begin(), entry.data.end());
    }
    const size_t directory = pack.size();
    for (size_t i = 0; i < entries.size(); i++) {
        Bytes record(ENTRY_SIZE, 0);
        std::copy(entries[i].name.begin(), entries[i].name.end(), record.begin());
        record[ENTRY_METHOD_AT] = entries[i].method;
        PutInt32(record, ENTRY_OFFSET_AT, offsets[i]);
        PutInt32(record, ENTRY_SIZE_AT, static_cast<int32_t>(entries[i].data.size()));
        pack.insert(pack.end(), record.begin(), record.end());
    }
    PutInt32(pack, DIRECTORY_OFFSET_AT, static_cast<int32_t>(directory));
    PutInt32(pack, DIRECTORY_SIZE_AT, static_cast<int32_t>(entries.size() * ENTRY_SIZE));
    return pack;
}

std::string ErrorText(const std::string& message)
{
    return "\n**** ERROR **** " + message + "\n";
}

std::vector<ListedEntry> ReadDirectory(const Bytes& pack)
{
    std::vector<ListedEntry> entries;
    const size_t offset = static_cast<size_t>(GetInt32(pack, DIRECTORY_OFFSET_AT));
    const size_t size = static_cast<size_t>(GetInt32(pack, DIRECTORY_SIZE_AT));
    for (size_t at = offset; at + ENTRY_SIZE <= offset + size && at + ENTRY_SIZE <= pack.size(); at += ENTRY_SIZE) {
        ListedEntry entry;
        entry.name = std::string(reinterpret_cast<const char*>(pack.data() + at));
        entry.method = pack[at + ENTRY_METHOD_AT];
        entry.offset = GetInt32(pack, at + ENTRY_OFFSET_AT);
        entry.size = GetInt32(pack, at + ENTRY_SIZE_AT);
        entries.push_back(entry);
    }
    return entries;
}

std::vector<std::string> EntryNames(const Bytes& pack)
{
    std::vector<std::string> names;
    for (const ListedEntry& entry : ReadDirectory(pack))
        names.push_back(entry.name);
    return names;
}
