// Callback interfaces and the adapters that bind them to a member function or a
// free function. An adapter holds no reference to its object: whoever installs the
// callback keeps the object alive.
#pragma once
#include <functional>
#include <utility>

#include "core/object.h"
#include "core/ref_ptr.h"

template <class Sig>
class IQCallbackProc;

template <class R, class... A>
class IQCallbackProc<R(A...)> : public IUnknown {
public:
    virtual R Invoke(A... args) = 0;
};

// The names the engine uses: v = no result, r = with a result, digit = arguments.
using IQCallbackProc_v0 = IQCallbackProc<void()>;
template <class A1>
using IQCallbackProc_v1 = IQCallbackProc<void(A1)>;
template <class A1, class A2>
using IQCallbackProc_v2 = IQCallbackProc<void(A1, A2)>;
template <class R>
using IQCallbackProc_r0 = IQCallbackProc<R()>;
template <class R, class A1, class A2>
using IQCallbackProc_r2 = IQCallbackProc<R(A1, A2)>;
template <class R, class A1, class A2, class A3>
using IQCallbackProc_r3 = IQCallbackProc<R(A1, A2, A3)>;
template <class R, class A1, class A2, class A3, class A4, class A5>
using IQCallbackProc_r5 = IQCallbackProc<R(A1, A2, A3, A4, A5)>;

// Member-function adapter.
template <class C, class Sig>
class QLibClassCallBackProc_m;

template <class C, class R, class... A>
class QLibClassCallBackProc_m<C, R(A...)> final : public QLibUnknown<IQCallbackProc<R(A...)>> {
public:
    using Method = R (C::*)(A...);
    QLibClassCallBackProc_m(C* obj, Method method) : m_object(obj), m_method(method) {}
    R Invoke(A... args) override { return (m_object->*m_method)(std::forward<A>(args)...); }

private:
    C* m_object;
    Method m_method;
};

template <class C>
using QLibClassCallBackProc_mv0 = QLibClassCallBackProc_m<C, void()>;
template <class C, class A1>
using QLibClassCallBackProc_mv1 = QLibClassCallBackProc_m<C, void(A1)>;
template <class C, class A1, class A2>
using QLibClassCallBackProc_mv2 = QLibClassCallBackProc_m<C, void(A1, A2)>;
template <class C, class R>
using QLibClassCallBackProc_mr0 = QLibClassCallBackProc_m<C, R()>;
template <class C, class R, class A1, class A2, class A3>
using QLibClassCallBackProc_mr3 = QLibClassCallBackProc_m<C, R(A1, A2, A3)>;
template <class C, class R, class A1, class A2, class A3, class A4, class A5>
using QLibClassCallBackProc_mr5 = QLibClassCallBackProc_m<C, R(A1, A2, A3, A4, A5)>;

// Free-function adapter.
template <class Sig>
class QLibClassCallBackProc_g;

template <class R, class... A>
class QLibClassCallBackProc_g<R(A...)> final : public QLibUnknown<IQCallbackProc<R(A...)>> {
public:
    using Function = R (*)(A...);
    explicit QLibClassCallBackProc_g(Function f) : m_function(f) {}
    R Invoke(A... args) override { return m_function(std::forward<A>(args)...); }

private:
    Function m_function;
};

template <class R, class A1, class A2, class A3>
using QLibClassCallBackProc_gr3 = QLibClassCallBackProc_g<R(A1, A2, A3)>;

// Adapter around any callable; convenient for tests and small internal hooks.
template <class Sig>
class QLibFunctionCallBackProc;

template <class R, class... A>
class QLibFunctionCallBackProc<R(A...)> final : public QLibUnknown<IQCallbackProc<R(A...)>> {
public:
    explicit QLibFunctionCallBackProc(std::function<R(A...)> f) : m_function(std::move(f)) {}
    R Invoke(A... args) override { return m_function(std::forward<A>(args)...); }

private:
    std::function<R(A...)> m_function;
};

// Creates a member-function callback held by a ref_ptr of its interface.
template <class C, class R, class... A>
ref_ptr<IQCallbackProc<R(A...)>> MakeCallback(C* obj, R (C::*method)(A...)) {
    return ref_ptr<IQCallbackProc<R(A...)>>(new QLibClassCallBackProc_m<C, R(A...)>(obj, method));
}
template <class R, class... A>
ref_ptr<IQCallbackProc<R(A...)>> MakeCallback(R (*function)(A...)) {
    return ref_ptr<IQCallbackProc<R(A...)>>(new QLibClassCallBackProc_g<R(A...)>(function));
}
template <class Sig, class F>
ref_ptr<IQCallbackProc<Sig>> MakeFunctionCallback(F&& f) {
    return ref_ptr<IQCallbackProc<Sig>>(new QLibFunctionCallBackProc<Sig>(std::forward<F>(f)));
}
