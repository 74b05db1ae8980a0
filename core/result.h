// Result codes of engine operations: 0 or positive is success, negative is failure.
#pragma once
#include <cstdint>

using HRESULT = int32_t;

constexpr HRESULT QLIB_S_OK = 0;
constexpr HRESULT QLIB_S_ALREADY_LOADED = 0x00010100;                   // module loaded before
constexpr HRESULT QLIB_S_NOTHING_DONE = 0x00010200;                     // nothing asked for it
constexpr HRESULT QLIB_E_FAIL = static_cast<HRESULT>(0x80004005);       // generic failure
constexpr HRESULT QLIB_E_NO_OBJECT = static_cast<HRESULT>(0x80010002);  // factory produced nothing
constexpr HRESULT QLIB_E_NO_MODULE = static_cast<HRESULT>(0x80010100);  // module missing or without entry
constexpr HRESULT QLIB_E_PARSE = static_cast<HRESULT>(0x80020001);      // syntax error
constexpr HRESULT QLIB_E_TOO_LARGE = static_cast<HRESULT>(0x80030001);  // data larger than its limit

constexpr bool QLibSucceeded(HRESULT r) { return r >= 0; }
constexpr bool QLibFailed(HRESULT r) { return r < 0; }
