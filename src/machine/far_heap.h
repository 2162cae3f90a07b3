#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace pc98 {

// The DOS far heap, with a budget in bytes, so that a run can be given room
// for exactly one chunk or none.
class FarHeap {
public:
    static constexpr std::size_t kDefaultBudget = 16 * 30016 + 16 * 1024;

    void setBudget(std::size_t bytes) { budget_ = bytes; }
    std::size_t budget() const { return budget_; }
    std::size_t used() const { return used_; }
    std::size_t liveBlocks() const { return blocks_.size(); }

    void* allocate(std::size_t bytes);  // nullptr when the budget has no room
    void release(void* block);           // unknown pointers are ignored
    void reset();                        // frees everything; the budget stays
    ~FarHeap();

private:
    std::size_t budget_ = kDefaultBudget;
    std::size_t used_ = 0;
    std::unordered_map<void*, std::size_t> blocks_;
};

}  // namespace pc98
