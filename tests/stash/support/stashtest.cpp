#include "stashtest.h"

#include <algorithm>
#include <random>

ToolRun RunStash(const std::string& directory, const std::vector<std::string>& args, const std::string& input)
{
    return RunTool("stash", args, {.cwd = directory, .input = input});
}

Bytes ToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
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
    const size_t offset = static_cast<size_t>(ReadInt32(pack, DIRECTORY_OFFSET_AT));
    const size_t size = static_cast<size_t>(ReadInt32(pack, DIRECTORY_SIZE_AT));
    for (size_t at = offset; at + ENTRY_SIZE <= offset + size && at + ENTRY_SIZE <= pack.size(); at += ENTRY_SIZE) {
        ListedEntry entry;
        entry.name = std::string(reinterpret_cast<const char*>(pack.data() + at));
        entry.method = pack[at + ENTRY_METHOD_AT];
        entry.offset = ReadInt32(pack, at + ENTRY_OFFSET_AT);
        entry.size = ReadInt32(pack, at + ENTRY_SIZE_AT);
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
