// A name-keyed hash map whose iteration order is the engine's own: a name
// hashes with h := 5 h + c over its bytes taken as signed 8-bit values
// (32-bit arithmetic), and h modulo the bucket count picks its bucket. The
// bucket count is the first entry of the prime list not below the count
// asked for (100 gives 193); the table grows to the next prime when it would
// hold more entries than buckets. Iteration runs bucket by bucket, each
// bucket from its newest entry to its oldest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace hashmap_detail {
size_t BucketCountFor(size_t requested);
uint32_t HashName(std::string_view name);
}  // namespace hashmap_detail

template <class T>
class CPNameHashMap {
  struct Node {
    std::pair<const std::string, T> entry;
    Node* next;
  };

 public:
  explicit CPNameHashMap(size_t requestedBuckets = 100)
      : buckets_(hashmap_detail::BucketCountFor(requestedBuckets), nullptr) {}
  ~CPNameHashMap() { Clear(); }
  CPNameHashMap(const CPNameHashMap&) = delete;
  CPNameHashMap& operator=(const CPNameHashMap&) = delete;

  template <bool Const>
  class Iterator {
    using Map = std::conditional_t<Const, const CPNameHashMap, CPNameHashMap>;
    using Entry =
        std::conditional_t<Const, const std::pair<const std::string, T>, std::pair<const std::string, T>>;

   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::pair<const std::string, T>;
    using difference_type = std::ptrdiff_t;
    using pointer = Entry*;
    using reference = Entry&;

    Iterator() = default;
    Iterator(Map* map, size_t bucket, Node* node) : map_(map), bucket_(bucket), node_(node) {}
    reference operator*() const { return node_->entry; }
    pointer operator->() const { return &node_->entry; }
    Iterator& operator++() {
      node_ = node_->next;
      if (node_ == nullptr) SkipEmpty(bucket_ + 1);
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const Iterator& other) const { return node_ == other.node_; }
    bool operator!=(const Iterator& other) const { return node_ != other.node_; }

   private:
    friend class CPNameHashMap;
    void SkipEmpty(size_t from) {
      for (bucket_ = from; bucket_ < map_->buckets_.size(); ++bucket_) {
        node_ = map_->buckets_[bucket_];
        if (node_ != nullptr) return;
      }
      node_ = nullptr;
    }
    Map* map_ = nullptr;
    size_t bucket_ = 0;
    Node* node_ = nullptr;
  };
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  iterator begin() {
    iterator it(this, 0, nullptr);
    it.SkipEmpty(0);
    return it;
  }
  iterator end() { return iterator(this, buckets_.size(), nullptr); }
  const_iterator begin() const {
    const_iterator it(this, 0, nullptr);
    it.SkipEmpty(0);
    return it;
  }
  const_iterator end() const { return const_iterator(this, buckets_.size(), nullptr); }

  // The value of a name, inserted as T() when missing.
  T& operator[](std::string_view key) {
    Reserve(size_ + 1);
    Node*& head = buckets_[BucketOf(key)];
    for (Node* n = head; n != nullptr; n = n->next)
      if (n->entry.first == key) return n->entry.second;
    head = new Node{{std::string(key), T()}, head};
    ++size_;
    return head->entry.second;
  }

  T* Find(std::string_view key) {
    for (Node* n = buckets_[BucketOf(key)]; n != nullptr; n = n->next)
      if (n->entry.first == key) return &n->entry.second;
    return nullptr;
  }
  const T* Find(std::string_view key) const { return const_cast<CPNameHashMap*>(this)->Find(key); }

  bool Erase(std::string_view key) {
    for (Node** link = &buckets_[BucketOf(key)]; *link != nullptr; link = &(*link)->next) {
      if ((*link)->entry.first == key) {
        Node* dead = *link;
        *link = dead->next;
        delete dead;
        --size_;
        return true;
      }
    }
    return false;
  }

  // Removes every entry whose value satisfies `pred`; returns how many went.
  template <class Pred>
  size_t EraseIf(Pred pred) {
    size_t erased = 0;
    for (Node*& head : buckets_) {
      for (Node** link = &head; *link != nullptr;) {
        if (pred((*link)->entry.second)) {
          Node* dead = *link;
          *link = dead->next;
          delete dead;
          --size_;
          ++erased;
        } else {
          link = &(*link)->next;
        }
      }
    }
    return erased;
  }

  // Removes every entry; the bucket count stays.
  void Clear() {
    for (Node*& head : buckets_) {
      while (head != nullptr) {
        Node* dead = head;
        head = head->next;
        delete dead;
      }
    }
    size_ = 0;
  }

  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  size_t BucketCount() const { return buckets_.size(); }

 private:
  size_t BucketOf(std::string_view key) const { return hashmap_detail::HashName(key) % buckets_.size(); }

  // Grows the table when it would hold more entries than buckets. Each
  // bucket's entries move one by one to the head of their new bucket.
  void Reserve(size_t count) {
    if (count <= buckets_.size()) return;
    const size_t n = hashmap_detail::BucketCountFor(count);
    if (n <= buckets_.size()) return;
    std::vector<Node*> grown(n, nullptr);
    for (Node*& head : buckets_) {
      while (head != nullptr) {
        Node* moved = head;
        head = moved->next;
        Node*& target = grown[hashmap_detail::HashName(moved->entry.first) % n];
        moved->next = target;
        target = moved;
      }
    }
    buckets_.swap(grown);
  }

  std::vector<Node*> buckets_;
  size_t size_ = 0;
};
