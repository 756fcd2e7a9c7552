// The kernel's sorted vector: items kept in the order of a key field, found by binary search,
// inserted in place and removed by key.
#pragma once

#include <algorithm>
#include <vector>

namespace kvn {

template <typename T, typename Key, Key T::*keyField>
class NatSortedVec {
public:
    // The item with the key, or null.
    T* find(Key key) {
        auto it = lowerBound(key);
        return it != items.end() && (*it).*keyField == key ? &*it : nullptr;
    }
    // Puts the item at its place; an item with the same key is replaced.
    void insert(const T& item) {
        auto it = lowerBound(item.*keyField);
        if (it != items.end() && (*it).*keyField == item.*keyField)
            *it = item;
        else
            items.insert(it, item);
    }
    // False when no item has the key.
    bool remove(Key key) {
        auto it = lowerBound(key);
        if (it == items.end() || (*it).*keyField != key) return false;
        items.erase(it);
        return true;
    }
    void free() { std::vector<T>().swap(items); }
    size_t size() const { return items.size(); }
    const T& operator[](size_t i) const { return items[i]; }

private:
    typename std::vector<T>::iterator lowerBound(Key key) {
        return std::lower_bound(items.begin(), items.end(), key,
                                [](const T& item, Key k) { return item.*keyField < k; });
    }
    std::vector<T> items;
};

}  // namespace kvn
