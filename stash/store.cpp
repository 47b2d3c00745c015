#include "store.h"

#include "packerror.h"
#include "rle.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

namespace {

constexpr unsigned MAX_WORKERS = 8;
// How far the workers may run ahead of the writer, in files and in bytes
// held; the file the writer waits for is always allowed.
constexpr size_t MAX_FILES_AHEAD = 64;
constexpr uint64_t MAX_BYTES_AHEAD = 256ull << 20;

// A file read and compressed when that pays, or the failure met doing so.
struct PreparedFile {
    ByteBuffer input;
    ByteBuffer block;
    size_t blockLength = 0;
    bool compressed = false;
    std::optional<PackFailure> failure;
    bool ready = false;
};

// The files of the store pass and the workers' progress through them;
// everything after `files` is guarded by `lock`.
struct PrepareQueue {
    const PackFile* pack;
    std::vector<const StoreStep*> files;
    std::vector<PreparedFile> slots;
    std::mutex lock;
    std::condition_variable fileReady; // the writer waits on it
    std::condition_variable roomFreed; // the workers wait on it
    size_t nextToClaim = 0;
    size_t nextToWrite = 0;
    uint64_t bytesAhead = 0;
    bool stopping = false;
    std::vector<ByteBuffer> spare; // buffers of written files, for reuse
};

uint64_t MemoryCost(const PrepareQueue& queue, size_t index)
{
    const DirMatch& file = queue.files[index]->file;
    return static_cast<uint64_t>(file.size) * (MayCompress(*queue.pack, file) ? 2 : 1);
}

bool CanClaim(const PrepareQueue& queue)
{
    const size_t next = queue.nextToClaim;
    return next - queue.nextToWrite < MAX_FILES_AHEAD &&
           (next == queue.nextToWrite ||
            queue.bytesAhead + MemoryCost(queue, next) <= MAX_BYTES_AHEAD);
}

ByteBuffer TakeSpare(PrepareQueue& queue)
{
    if (queue.spare.empty())
        return ByteBuffer{};
    ByteBuffer buffer = std::move(queue.spare.back());
    queue.spare.pop_back();
    return buffer;
}

void PrepareFile(const PackFile& pack, const StoreStep& step, PreparedFile& prepared)
{
    try {
        const DirMatch& file = step.file;
        const uint8_t* data = ReadWholeFile(prepared.input, step.path, file.size, file.name);
        if (MayCompress(pack, file)) {
            // One pass into a buffer of the worst-case length decides and
            // compresses at once; the block is the one a sized pass would make.
            uint8_t* block =
                ReserveBuffer(prepared.block, RleBound(file.size), "compression buffer");
            prepared.blockLength = RleCompress(data, block, file.size, true);
            prepared.compressed =
                SavingPercent(prepared.blockLength, file.size) > MIN_SAVING_PERCENT;
        }
    } catch (const PackFailure& failure) {
        prepared.failure = failure;
    }
}

void RunWorker(PrepareQueue& queue)
{
    for (;;) {
        size_t index;
        {
            std::unique_lock<std::mutex> guard(queue.lock);
            queue.roomFreed.wait(guard, [&] {
                return queue.stopping || queue.nextToClaim == queue.files.size() || CanClaim(queue);
            });
            if (queue.stopping || queue.nextToClaim == queue.files.size())
                return;
            index = queue.nextToClaim++;
            queue.bytesAhead += MemoryCost(queue, index);
            queue.slots[index].input = TakeSpare(queue);
            queue.slots[index].block = TakeSpare(queue);
            if (queue.nextToClaim < queue.files.size() && CanClaim(queue))
                queue.roomFreed.notify_one(); // more room than this one file took
        }
        PrepareFile(*queue.pack, *queue.files[index], queue.slots[index]);
        bool writerWaits;
        {
            std::lock_guard<std::mutex> guard(queue.lock);
            queue.slots[index].ready = true;
            writerWaits = index == queue.nextToWrite;
        }
        if (writerWaits)
            queue.fileReady.notify_one();
    }
}

// Starts the workers and, however the store pass ends, stops and joins them.
struct WorkerGroup {
    PrepareQueue& queue;
    std::vector<std::thread> threads;

    WorkerGroup(PrepareQueue& q, unsigned count) : queue(q)
    {
        for (unsigned t = 0; t < count; t++)
            threads.emplace_back(RunWorker, std::ref(queue));
    }
    ~WorkerGroup()
    {
        {
            std::lock_guard<std::mutex> guard(queue.lock);
            queue.stopping = true;
        }
        queue.roomFreed.notify_all();
        for (std::thread& thread : threads)
            thread.join();
    }
};

// Offsets and sizes in a pack are int32: refuse what would not fit.
void CheckPackRoom(const PackFile& pack, uint64_t storedSize, const std::string& name)
{
    const uint64_t end = PACK_HEADER_SIZE + pack.totalSize + storedSize;
    const uint64_t directoryBytes = (pack.directory.size() + 1) * uint64_t{PACK_ENTRY_SIZE};
    if (end > INT32_MAX || directoryBytes > INT32_MAX)
        PackError("Pack file would exceed %d bytes at \"%s\"", INT32_MAX, name.c_str());
}

void AddEntry(PackFile& pack, const PackEntry& entry)
{
    pack.directory.push_back(entry);
    pack.totalSize += static_cast<uint32_t>(entry.size);
    if (static_cast<int64_t>(pack.directory.size()) >= pack.capacity) {
        pack.capacity += DIRECTORY_STEP;
        try {
            pack.directory.reserve(pack.capacity);
        } catch (const std::bad_alloc&) {
            PackError("out of memory!!");
        }
    }
}

// Writes one prepared file at the pack's current end and adds its entry.
void CommitFile(PackFile& pack, const StoreStep& step, const PreparedFile& prepared)
{
    if (prepared.failure)
        throw *prepared.failure;
    const DirMatch& file = step.file;
    PackEntry entry{};
    SetEntryName(entry, step.entryName);
    entry.offset = static_cast<int32_t>(PACK_HEADER_SIZE + pack.totalSize);
    if (prepared.compressed) {
        CheckPackRoom(pack, prepared.blockLength, step.entryName);
        if (!pack.quiet)
            std::printf("Deflating \"%s\"... (%d%%)\n", file.name.c_str(),
                        SavingPercent(prepared.blockLength, file.size));
        WriteBytes(pack.pack, prepared.block.data.get(), prepared.blockLength);
        entry.method = METHOD_COMPRESSED;
        entry.size = static_cast<int32_t>(prepared.blockLength);
    } else {
        CheckPackRoom(pack, file.size, step.entryName);
        if (!pack.quiet)
            std::printf("Storing \"%s\"... \n", file.name.c_str());
        WriteBytes(pack.pack, prepared.input.data.get(), file.size);
        entry.method = METHOD_STORED;
        entry.size = static_cast<int32_t>(file.size);
    }
    AddEntry(pack, entry);
}

} // namespace

void StoreFiles(PackFile& pack, const std::vector<StoreStep>& steps)
{
    PrepareQueue queue;
    queue.pack = &pack;
    for (const StoreStep& step : steps)
        if (!step.entersDirectory)
            queue.files.push_back(&step);
    queue.slots.resize(queue.files.size());
    const unsigned workers = static_cast<unsigned>(std::min<size_t>(
        queue.files.size(), std::clamp(std::thread::hardware_concurrency(), 1u, MAX_WORKERS)));
    WorkerGroup group(queue, workers);

    size_t index = 0;
    for (const StoreStep& step : steps) {
        if (step.entersDirectory) {
            if (!pack.quiet)
                std::printf("Moving to subdirectory \"%s\"... \n", step.prefix.c_str());
            continue;
        }
        PreparedFile& slot = queue.slots[index];
        {
            std::unique_lock<std::mutex> guard(queue.lock);
            queue.fileReady.wait(guard, [&] { return slot.ready; });
        }
        CommitFile(pack, step, slot);
        {
            std::lock_guard<std::mutex> guard(queue.lock);
            queue.spare.push_back(std::move(slot.input));
            queue.spare.push_back(std::move(slot.block));
            queue.bytesAhead -= MemoryCost(queue, index);
            queue.nextToWrite++;
        }
        queue.roomFreed.notify_one();
        index++;
    }
}
