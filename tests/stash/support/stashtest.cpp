/*
 * Supplies the byte strings, packs and program runs that stash tests work with. The two generators
 * depend only on size and seed, so a failing case can be repeated exactly. BuildPack puts a pack
 * together by hand from the OPK offsets, which lets a test choose bytes freely, while EntryNames
 * goes the other way and reads a pack through ReadOpkFile.
 */
#include "stashtest.h"

#include <algorithm>
#include <random>

ToolRun RunStash(const std::string& directory, const std::vector<std::string>& args,
                 const std::string& input)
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
        // The last run is cut so the result has exactly size bytes: with size 120, runs of 70 and
        // 80 give 70 and 50.
        data.insert(data.end(), std::min(run, size - data.size()), value);
    }
    return data;
}

Bytes BuildPack(const std::vector<HandEntry>& entries, uint8_t version, const std::string& title)
{
    Bytes pack(OPK_HEADER_SIZE, 0);
    // The title must fit in the header; whatever reaches OPK_MAGIC_AT is overwritten by the marker
    // below.
    std::copy(title.begin(), title.end(), pack.begin());
    pack[OPK_MAGIC_AT] = 0x1A;
    pack[OPK_MAGIC_AT + 1] = 'O';
    pack[OPK_MAGIC_AT + 2] = 'P';
    pack[OPK_MAGIC_AT + 3] = 'K';
    pack[OPK_VERSION_AT] = version;
    pack[OPK_COMPRESSED_AT] = 1;
    std::vector<int32_t> offsets;
    for (const HandEntry& entry : entries) {
        offsets.push_back(static_cast<int32_t>(pack.size()));
        pack.insert(pack.end(), entry.data.begin(), entry.data.end());
    }
    const size_t directory = pack.size();
    for (size_t i = 0; i < entries.size(); i++) {
        Bytes record(OPK_ENTRY_SIZE, 0);
        std::copy(entries[i].name.begin(), entries[i].name.end(), record.begin());
        record[OPK_METHOD_AT] = entries[i].method;
        PutInt32(record, OPK_DATA_OFFSET_AT, offsets[i]);
        PutInt32(record, OPK_STORED_SIZE_AT, static_cast<int32_t>(entries[i].data.size()));
        pack.insert(pack.end(), record.begin(), record.end());
    }
    // Known only now that the data is in place; the size beside it counts bytes, not entries.
    PutInt32(pack, OPK_DIRECTORY_OFFSET_AT, static_cast<int32_t>(directory));
    PutInt32(pack, OPK_DIRECTORY_SIZE_AT, static_cast<int32_t>(entries.size() * OPK_ENTRY_SIZE));
    return pack;
}

std::string ErrorText(const std::string& message)
{
    return "\n**** ERROR **** " + message + "\n";
}

std::vector<std::string> EntryNames(const Bytes& pack)
{
    std::vector<std::string> names;
    for (const OpkEntry& entry : ReadOpkFile(pack).entries)
        names.push_back(entry.name);
    return names;
}
