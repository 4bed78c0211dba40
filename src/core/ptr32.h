// Ptr32<T> and Fn32<F>: 4-byte pointer fields for records with a fixed byte layout.
//
// All game data lives below 4 GiB: the executable is non-PIE and the game memory is
// mapped low (lowmemMap). A record field keeps the low 32 bits of the address; storing
// an address at or above 4 GiB ends the program with a message naming the field's type.
#pragma once
#include <cstdint>
#include <utility>

[[noreturn]] void ptr32Refuse(const char* fieldType, std::uintptr_t address);

template <class T> constexpr const char* ptr32TypeName() { return __PRETTY_FUNCTION__; }

inline std::uint32_t ptr32Encode(std::uintptr_t address, const char* fieldType) {
    if (address > 0xFFFFFFFFu) ptr32Refuse(fieldType, address);
    return static_cast<std::uint32_t>(address);
}

template <class T> class Ptr32 {
public:
    Ptr32() = default;  // trivial, so records stay trivially copyable and zero in static storage
    Ptr32(T* p) : v_(ptr32Encode(reinterpret_cast<std::uintptr_t>(p), ptr32TypeName<Ptr32<T>>())) {}
    Ptr32(std::nullptr_t) : v_(0) {}
    Ptr32& operator=(T* p) { v_ = ptr32Encode(reinterpret_cast<std::uintptr_t>(p), ptr32TypeName<Ptr32<T>>()); return *this; }
    Ptr32& operator=(std::nullptr_t) { v_ = 0; return *this; }

    T* get() const { return reinterpret_cast<T*>(static_cast<std::uintptr_t>(v_)); }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    template <class U = T> U& operator*() const { return *get(); }
    explicit operator bool() const { return v_ != 0; }

    // The stored word itself: relocation turns file offsets into addresses in place.
    std::uint32_t raw() const { return v_; }
    void setRaw(std::uint32_t v) { v_ = v; }

private:
    std::uint32_t v_;
};
static_assert(sizeof(Ptr32<int>) == 4);

template <class F> class Fn32;
template <class R, class... A> class Fn32<R (*)(A...)> {
public:
    typedef R (*Fn)(A...);
    Fn32() = default;
    Fn32(Fn f) : v_(ptr32Encode(reinterpret_cast<std::uintptr_t>(f), ptr32TypeName<Fn32<Fn>>())) {}
    Fn32(std::nullptr_t) : v_(0) {}
    Fn32& operator=(Fn f) { v_ = ptr32Encode(reinterpret_cast<std::uintptr_t>(f), ptr32TypeName<Fn32<Fn>>()); return *this; }
    Fn32& operator=(std::nullptr_t) { v_ = 0; return *this; }

    Fn get() const { return reinterpret_cast<Fn>(static_cast<std::uintptr_t>(v_)); }
    operator Fn() const { return get(); }
    explicit operator bool() const { return v_ != 0; }
    template <class... B> R operator()(B&&... b) const { return get()(std::forward<B>(b)...); }

    std::uint32_t raw() const { return v_; }
    void setRaw(std::uint32_t v) { v_ = v; }

private:
    std::uint32_t v_;
};
static_assert(sizeof(Fn32<void (*)()>) == 4);
