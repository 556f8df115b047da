// One column of the firm list in memory: a vector the load fills, or a span of a mapped directory
// snapshot that something else keeps alive. Internal to the directory.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace tl::firmlist {

template <class T>
class Column {
public:
    Column() = default;
    Column(std::vector<T>&& owned) : m_owned(std::move(owned)) {}
    // A span of mapped memory; keep holds the mapping for as long as the column lives.
    Column(const T* mapped, std::size_t size, std::shared_ptr<const void> keep)
        : m_mapped(size > 0 ? mapped : nullptr), m_size(size), m_keep(std::move(keep))
    {
    }
    // Moving a vector keeps its buffer where it is, so a moved column still points at its data; a copy
    // would not, and is not needed.
    Column(Column&&) noexcept = default;
    Column& operator=(Column&&) noexcept = default;
    Column(const Column&) = delete;
    Column& operator=(const Column&) = delete;

    Column& operator=(std::vector<T>&& owned)
    {
        m_owned = std::move(owned);
        m_mapped = nullptr;
        m_size = 0;
        m_keep.reset();
        return *this;
    }

    // The vector the load fills; only for a column that maps nothing.
    std::vector<T>& vector() { return m_owned; }

    const T* data() const { return m_mapped ? m_mapped : m_owned.data(); }
    std::size_t size() const { return m_mapped ? m_size : m_owned.size(); }
    bool empty() const { return size() == 0; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    const T& front() const { return data()[0]; }
    const T& back() const { return data()[size() - 1]; }

private:
    std::vector<T> m_owned;
    const T* m_mapped = nullptr;
    std::size_t m_size = 0;
    std::shared_ptr<const void> m_keep;
};

} // namespace tl::firmlist
