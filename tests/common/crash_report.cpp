// Linked into every test program: a test that crashes (a bad access, an abort) says where,
// on standard error, before the process ends with the signal as it would have: the test's
// name and the stack of the thread that crashed, as function names where the program
// exports them and as module offsets elsewhere (addr2line -e <program> -f -C turns those
// into lines). A crash seen once on a busy machine is then more than the word SEGFAULT.
// The handler runs on a stack of its own, so that an overflowed stack is reported too.
// Sanitizer builds keep the sanitizers' own reports.
#include <execinfo.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

void Write(const char* text) {
    if (text) (void)!::write(STDERR_FILENO, text, ::strlen(text));
}

// Only what is safe in a signal handler: writes of fixed texts and the names gtest keeps.
void Report(int signal, siginfo_t* info, void*) {
    Write("\n*** the test program caught signal ");
    char number[16];
    int n = 0;
    for (int s = signal; s > 0 && n < 15; s /= 10) ++n;
    number[n] = '\0';
    for (int s = signal, i = n - 1; i >= 0; s /= 10, --i) number[i] = char('0' + s % 10);
    Write(number);
    Write(" (");
    Write(::strsignal(signal));
    Write(")");
    if (signal == SIGSEGV || signal == SIGBUS) {
        char address[2 + 16 + 1] = "0x";
        auto a = reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr);
        for (int i = 17; i >= 2; --i, a >>= 4) address[i] = "0123456789abcdef"[a & 15];
        address[18] = '\0';
        Write(" at ");
        Write(address);
    }
    if (const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info()) {
        Write(" in ");
        Write(test->test_suite_name());
        Write(".");
        Write(test->name());
    }
    Write("; its stack:\n");
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
    // Ends as the signal would have ended it, so that the run reports the same.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

bool Install() {
    // backtrace() loads its unwinder on first use: not in the handler.
    void* warm[1];
    ::backtrace(warm, 1);
    static char stack[256 * 1024];
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = sizeof stack;
    ::sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_sigaction = Report;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(signal, &action, nullptr);
    return true;
}

const bool g_installed = Install();

#endif

}  // namespace
