// SharedList: a list that copies of a scene share until one of them writes
// to it (copy on write). A level reload puts back thousands of identical
// designer lists (mesh parts); sharing them costs a count, not a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace wyrm {

template <class T>
class SharedList {
 public:
  using List = std::vector<T>;

  SharedList() = default;
  SharedList(std::initializer_list<T> items) : _block(std::make_shared<Block>(List(items))) {}
  SharedList(List items) : _block(std::make_shared<Block>(std::move(items))) {}  // NOLINT: a list stands in for one

  const List& get() const { return _block ? _block->items : Empty(); }
  operator const List&() const { return get(); }  // NOLINT: read as the plain list
  size_t size() const { return get().size(); }
  bool empty() const { return get().empty(); }
  const T& operator[](size_t i) const { return get()[i]; }
  typename List::const_iterator begin() const { return get().begin(); }
  typename List::const_iterator end() const { return get().end(); }

  /// The list to write: this holder's own, copied first if others share it.
  List& edit() {
    if (!_block) _block = std::make_shared<Block>(List());
    else if (_block.use_count() > 1) _block = std::make_shared<Block>(_block->items);
    else _block->key.reset();
    return _block->items;
  }
  bool SharesWith(const SharedList& other) const { return _block && _block == other._block; }

  /// A key worked out from the items by `make`, once per block: the copies
  /// sharing it ask again for free; a write forgets it.
  template <class Make>
  uint64_t Key(Make&& make) const {
    if (!_block) return make(Empty());
    if (!_block->key) _block->key = make(_block->items);
    return *_block->key;
  }

  /// The block, opaque, for another holder to Share.
  std::shared_ptr<const void> block() const { return _block; }
  /// The items of what `block()` gave.
  static const List& ItemsOf(const void* block) { return static_cast<const Block*>(block)->items; }
  /// Holds what `block()` gave (of this same list type).
  void Share(const std::shared_ptr<const void>& block) {
    _block = std::const_pointer_cast<Block>(std::static_pointer_cast<const Block>(block));
  }

 private:
  struct Block {
    explicit Block(List l) : items(std::move(l)) {}
    List items;
    mutable std::optional<uint64_t> key;
  };
  static const List& Empty() {
    static const List kEmpty;
    return kEmpty;
  }
  // Written in place only while no other holder has it (edit()).
  std::shared_ptr<Block> _block;
};

}  // namespace wyrm
