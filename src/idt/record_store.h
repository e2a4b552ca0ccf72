// Where the registry keeps its records.
#pragma once

#include <cstddef>
#include <vector>

// Slabs taken from the system and handed out in pieces that never move,
// so that entries can hold views into them, and that are given back all
// at once. Slabs grow with the library; from 4 MiB on they are offered
// huge pages, so that a large library pays few page faults for its store
// (the win32-600k bench row keeps 600,000 records, some 20 MiB).
class record_store {
public:
    record_store() = default;
    ~record_store() { clear(); }
    record_store(const record_store&) = delete;
    record_store& operator=(const record_store&) = delete;
    // n bytes (n > 0), uninitialised; throws allocation_failure.
    char* take(size_t n);
    // Every piece goes back; the store can be taken from again.
    void clear();

private:
    struct slab {
        char* bytes;
        size_t size;
    };
    std::vector<slab> slabs_;
    char* at_ = nullptr;
    char* end_ = nullptr;
    size_t next_slab_size_ = 0;
};
