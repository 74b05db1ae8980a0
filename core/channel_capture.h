// Keeps what a message box channel says on the calling thread while it lives, instead of
// showing it: code that tries something whose failure is expected (a look for a picture)
// holds its own texts apart, while the channel's texts from every other thread are shown
// as ever. Captures nest; the innermost one of the thread for the channel takes the
// texts. Made and ended on the same thread.
#pragma once
#include <string>
#include <vector>

#include "core/diagnostics.h"

class QLibChannelCapture {
public:
    explicit QLibChannelCapture(QLibMessageBoxChannel& channel);
    ~QLibChannelCapture();
    QLibChannelCapture(const QLibChannelCapture&) = delete;
    QLibChannelCapture& operator=(const QLibChannelCapture&) = delete;

    // The texts the channel was given on this thread so far, in order.
    const std::vector<std::string>& Texts() const { return m_texts; }

    // Takes text when a capture of this thread holds the channel (for the channel).
    static bool Take(const QLibMessageBoxChannel* channel, std::string* text);

private:
    QLibMessageBoxChannel& m_channel;
    QLibChannelCapture* m_outer;
    std::vector<std::string> m_texts;
};
