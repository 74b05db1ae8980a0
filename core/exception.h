// Control-flow exceptions of the engine.
#pragma once
#include <cstdint>

// Base of the engine's control-flow exceptions: a message (empty here) and a value.
class QLibException {
public:
    explicit QLibException(int32_t value = 0) : m_value(value) {}
    virtual ~QLibException() = default;
    virtual const char* GetMessage() const { return ""; }
    int32_t GetValue() const { return m_value; }

private:
    int32_t m_value;
};

// Thrown by the frame step once a quit has been requested; every wait that steps frames
// unwinds through it up to the application's run. Caught by reference.
class QLibAppQuitException : public QLibException {
public:
    QLibAppQuitException() : QLibException(0) {}
};
