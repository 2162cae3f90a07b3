#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace pc98 {

// Memory that is zero as at power-on without being written: a large calloc
// takes fresh pages from the system, untouched until used. What it buys: a
// run that draws nothing faults in none of video memory.
class ZeroedBytes {
public:
    ZeroedBytes(std::size_t size, std::size_t alignment) {
        block_ = std::calloc(1, size + alignment);
        if (!block_) throw std::bad_alloc();
        const auto at = reinterpret_cast<std::uintptr_t>(block_);
        data_ = static_cast<std::uint8_t*>(block_) + (alignment - at % alignment) % alignment;
    }
    ~ZeroedBytes() { std::free(block_); }
    ZeroedBytes(const ZeroedBytes&) = delete;
    ZeroedBytes& operator=(const ZeroedBytes&) = delete;

    std::uint8_t* data() const { return data_; }

private:
    void* block_ = nullptr;
    std::uint8_t* data_ = nullptr;
};

}  // namespace pc98
