#pragma once

#include <memory>
#include <optional>
#include <utility>

// An optional value held behind a shared, immutable pointer. Lets value records nest each other
// (a Track holds an Artist that holds Tracks) and keeps copies cheap. Compares by value.
template <typename T>
class Indirect
{
public:
    Indirect() = default;
    Indirect(std::nullopt_t) {}
    Indirect(T value) : m_ptr(std::make_shared<const T>(std::move(value))) {}
    // Shares a value that others hold too (null gives none).
    static Indirect shared(std::shared_ptr<const T> value)
    {
        Indirect indirect;
        indirect.m_ptr = std::move(value);
        return indirect;
    }
    const std::shared_ptr<const T>& pointer() const noexcept { return m_ptr; }

    bool has_value() const noexcept { return m_ptr != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    const T& operator*() const { return *m_ptr; }
    const T* operator->() const { return m_ptr.get(); }
    const T& value() const
    {
        if (!m_ptr)
            throw std::bad_optional_access();
        return *m_ptr;
    }
    void reset() noexcept { m_ptr.reset(); }

    friend bool operator==(const Indirect& a, const Indirect& b)
    {
        if (a.m_ptr == b.m_ptr)
            return true;
        if (!a.m_ptr || !b.m_ptr)
            return false;
        return *a.m_ptr == *b.m_ptr;
    }
    friend bool operator==(const Indirect& a, std::nullopt_t) { return !a.m_ptr; }

private:
    std::shared_ptr<const T> m_ptr;
};
