#include "machine/far_heap.h"

#include <cstdlib>

namespace pc98 {

void* FarHeap::allocate(std::size_t bytes) {
    if (bytes == 0 || bytes > budget_ - used_ || used_ > budget_) return nullptr;
    void* block = std::malloc(bytes);
    if (!block) return nullptr;
    blocks_.emplace(block, bytes);
    used_ += bytes;
    return block;
}

void FarHeap::release(void* block) {
    auto found = blocks_.find(block);
    if (found == blocks_.end()) return;
    used_ -= found->second;
    std::free(found->first);
    blocks_.erase(found);
}

void FarHeap::reset() {
    for (auto& [block, size] : blocks_) std::free(block);
    blocks_.clear();
    used_ = 0;
}

FarHeap::~FarHeap() { reset(); }

}  // namespace pc98
