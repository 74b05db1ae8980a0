// ref_ptr<T>: the smart pointer of the engine. Its counts live in a shared reference
// block; when the last strong holder lets go, the block disposes of the object in
// its own way (Release for interface objects, delete for plain ones, delete[] for
// arrays).
#pragma once
#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/object.h"

class ref_object_base {
public:
    ref_object_base() = default;
    ref_object_base(const ref_object_base&) = delete;
    ref_object_base& operator=(const ref_object_base&) = delete;
    virtual ~ref_object_base() = default;
    // Disposes of the object, then clears the object field.
    virtual void Dispose() = 0;
    void* GetObject() const { return m_object; }
    // True when the stored pointer is an IUnknown* (a com block).
    virtual bool IsCom() const { return false; }

    std::atomic<int32_t> m_strong{0};
    std::atomic<int32_t> m_total{0};
    uint8_t m_dispose = 0;
    void* m_object = nullptr;
};

// Holds an interface object and gives back the one reference it took.
class com_ref_object final : public ref_object_base {
public:
    explicit com_ref_object(IUnknown* obj = nullptr) { m_object = obj; }
    void Dispose() override {
        if (auto* p = static_cast<IUnknown*>(m_object)) p->Release();
        m_object = nullptr;
    }
    bool IsCom() const override { return true; }
    // Address of the object field, for operations that store an object through an out-parameter.
    IUnknown** ObjectSlot() { return reinterpret_cast<IUnknown**>(&m_object); }
};

template <class T>
class nonarray_ref_object final : public ref_object_base {
public:
    explicit nonarray_ref_object(T* obj = nullptr) { m_object = obj; }
    void Dispose() override {
        delete static_cast<T*>(m_object);
        m_object = nullptr;
    }
};

template <class T>
class array_ref_object final : public ref_object_base {
public:
    explicit array_ref_object(T* obj = nullptr) { m_object = obj; }
    void Dispose() override {
        delete[] static_cast<T*>(m_object);
        m_object = nullptr;
    }
};

class ref_ptr_base {
public:
    virtual ~ref_ptr_base() = default;
};

template <class T>
class ref_ptr : public ref_ptr_base {
    template <class U>
    friend class ref_ptr;

public:
    ref_ptr() = default;
    ref_ptr(std::nullptr_t) {}
    // Holds an interface object with one reference of its own count.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> && std::is_base_of_v<IUnknown, U>>>
    explicit ref_ptr(U* obj) {
        Reset(obj);
    }
    ref_ptr(const ref_ptr& other) { CopyFrom(other); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ref_ptr(const ref_ptr<U>& other) {
        CopyFrom(other);
    }
    ref_ptr(ref_ptr&& other) noexcept { Steal(other); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ref_ptr(ref_ptr<U>&& other) noexcept {
        Steal(other);
    }
    ~ref_ptr() override { Release(); }

    ref_ptr& operator=(const ref_ptr& other) { return Assign(other); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ref_ptr& operator=(const ref_ptr<U>& other) {
        return Assign(other);
    }
    ref_ptr& operator=(ref_ptr&& other) noexcept {
        if (this != &other) {
            Release();
            Steal(other);
        }
        return *this;
    }
    ref_ptr& operator=(std::nullptr_t) {
        Release();
        return *this;
    }

    // Takes an object into the given block, or a new nonarray block when none is given.
    void Attach(T* obj, bool dispose = true, ref_object_base* block = nullptr) {
        Release();
        if (!block)
            block = new nonarray_ref_object<std::remove_cv_t<T>>(const_cast<std::remove_cv_t<T>*>(obj));
        else
            block->m_object = BlockPointer(obj, block);
        block->m_strong = 1;
        block->m_total = 1;
        block->m_dispose = dispose ? 1 : 0;
        m_block = block;
        m_weak = 0;
        m_cached = obj;
    }

    // Releases this pointer, then holds an interface object through a new com block
    // (adding one reference), or attaches it to the given block.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    void Reset(U* obj, ref_object_base* block = nullptr) {
        Release();
        if (block) {
            Attach(obj, true, block);
            return;
        }
        if (!obj) return;
        static_assert(std::is_base_of_v<IUnknown, U>, "Reset without a block takes an interface object");
        obj->AddRef();
        auto* b = new com_ref_object(static_cast<IUnknown*>(obj));
        b->m_strong = 1;
        b->m_total = 1;
        b->m_dispose = 1;
        m_block = b;
        m_cached = obj;
    }
    void Reset() { Release(); }

    // Empties the pointer and returns the slot an operation stores a referenced object in.
    IUnknown** OutPtr() {
        Release();
        auto* b = new com_ref_object(nullptr);
        b->m_strong = 1;
        b->m_total = 1;
        b->m_dispose = 1;
        m_block = b;
        return b->ObjectSlot();
    }

    ref_ptr& Assign(const ref_ptr& other) {
        if (this == &other) return *this;
        ref_ptr keep(other);  // other may live inside what this pointer holds
        Release();
        Steal(keep);
        return *this;
    }
    template <class U>
    ref_ptr& Assign(const ref_ptr<U>& other) {
        ref_ptr keep(other);
        Release();
        Steal(keep);
        return *this;
    }

    T* Get() const {
        if (m_cached) return m_cached;
        if (m_block && m_block->m_total.load() > 0) return FromBlock(m_block);
        return nullptr;
    }
    T* Resolve() {
        m_cached = Get();
        return m_cached;
    }

    void Release() {
        ref_object_base* b = m_block;
        if (!b) return;
        bool weak = m_weak != 0;
        m_block = nullptr;
        m_cached = nullptr;
        m_weak = 0;
        int32_t strong = b->m_strong.load();
        if (!weak) {
            while (strong > 0 && !b->m_strong.compare_exchange_weak(strong, strong - 1)) {}
            if (strong > 0) --strong;
        }
        int32_t total = b->m_total.fetch_sub(1) - 1;
        if (strong == 0 && !weak && b->m_dispose && b->m_object) b->Dispose();
        if (total <= 0) delete b;
    }

    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool IsWeak() const { return m_weak != 0; }
    ref_object_base* GetBlock() const { return m_block; }

    template <class U>
    bool operator==(const ref_ptr<U>& o) const {
        return Get() == o.Get();
    }
    bool operator==(const T* p) const { return Get() == p; }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }

private:
    static T* FromBlock(ref_object_base* b) {
        void* p = b->GetObject();
        if (!p) return nullptr;
        if constexpr (std::is_base_of_v<IUnknown, T>) {
            if (b->IsCom()) return static_cast<T*>(static_cast<IUnknown*>(p));
        }
        return static_cast<T*>(p);
    }
    static void* BlockPointer(T* obj, ref_object_base* block) {
        if constexpr (std::is_base_of_v<IUnknown, T>) {
            if (block->IsCom()) return static_cast<IUnknown*>(const_cast<std::remove_cv_t<T>*>(obj));
        }
        return const_cast<std::remove_cv_t<T>*>(obj);
    }

    template <class U>
    void CopyFrom(const ref_ptr<U>& other) {
        U* obj = other.Get();
        if (!other.m_cached && !obj) return;  // an empty or unfilled pointer shares nothing
        m_block = other.m_block;
        m_weak = other.m_weak;
        m_cached = obj;
        if (m_block) {
            if (!m_weak) m_block->m_strong.fetch_add(1);
            m_block->m_total.fetch_add(1);
        }
    }
    template <class U>
    void Steal(ref_ptr<U>& other) {
        m_cached = other.m_cached ? static_cast<T*>(other.m_cached)
                                  : (other.m_block ? static_cast<T*>(ref_ptr<U>::FromBlock(other.m_block)) : nullptr);
        m_block = other.m_block;
        m_weak = other.m_weak;
        other.m_cached = nullptr;
        other.m_block = nullptr;
        other.m_weak = 0;
    }

    T* m_cached = nullptr;
    ref_object_base* m_block = nullptr;
    uint8_t m_weak = 0;
};

// Creates an object and holds it: interface objects through a com block (count 1),
// plain objects through a nonarray block.
template <class T, class... Args>
ref_ptr<T> MakeRef(Args&&... args) {
    ref_ptr<T> p;
    if constexpr (std::is_base_of_v<IUnknown, T>)
        p.Reset(new T(std::forward<Args>(args)...));
    else
        p.Attach(new T(std::forward<Args>(args)...));
    return p;
}
