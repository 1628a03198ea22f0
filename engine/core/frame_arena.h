// FrameArena: scratch memory for vectors that live within one call or one
// frame. Allocation bumps a pointer; a Scope hands back what was taken inside
// it; Reset (once a frame) forgets the rest. Freeing one block does nothing.
// When a frame needs more than the arena holds it borrows from the heap, and
// the next Reset grows the arena to what that frame used, so a steady frame
// allocates nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <vector>

namespace wyrm {

class FrameArena final : public std::pmr::memory_resource {
 public:
  explicit FrameArena(size_t bytes = 64 * 1024);
  ~FrameArena() override;
  FrameArena(const FrameArena&) = delete;
  FrameArena& operator=(const FrameArena&) = delete;

  /// Everything allocated after a Scope began is handed back when it ends.
  /// Scopes nest; a vector made inside one must not outlive it, and one made
  /// outside must not grow inside it.
  class Scope {
   public:
    explicit Scope(FrameArena& arena) : _arena(arena), _block(arena._block), _used(arena._used) { ++arena._scopes; }
    ~Scope() {
      --_arena._scopes;
      _arena._block = _block;
      _arena._used = _used;
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    FrameArena& _arena;
    size_t _block;
    size_t _used;
  };

  /// Forgets every allocation; asserts no Scope is open. Grows the arena to
  /// the frame's peak when that did not fit.
  void Reset();
  /// Bytes the arena holds without borrowing.
  size_t capacity() const { return _blocks.empty() ? 0 : _blocks.front().size; }
  /// Bytes handed out since the last Reset, counted per block.
  size_t used() const;

 private:
  struct Block {
    std::unique_ptr<std::byte[]> data;
    size_t size = 0;
  };
  void* do_allocate(size_t bytes, size_t align) override;
  void do_deallocate(void*, size_t, size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override { return this == &o; }

  std::vector<Block> _blocks;  // the first is the arena; the rest are borrowed
  size_t _block = 0;           // where allocation goes on
  size_t _used = 0;            // bytes taken from _blocks[_block]
  int _scopes = 0;
};

/// A vector in frame scratch memory.
template <class T>
using ScratchVector = std::pmr::vector<T>;

}  // namespace wyrm
