// The lixbake program's memory allocator: jemalloc, linked into the
// program alone (the tests and the sanitized builds keep the system's).
// A run allocates hundreds of megabytes in blocks of every size on every
// worker thread and gives them all back at once when the process ends.
// Backed by transparent huge pages, those megabytes take a few thousand
// page faults instead of about a hundred thousand (on many threads at once
// each fault also waits for the process's memory map), and the exit frees
// them in a fraction of the time.

// Read by jemalloc when it starts: its documented way for a program to set
// its options.
extern "C" {
const char* malloc_conf = "thp:always,metadata_thp:always";
}
