// The real executable on a pseudo-terminal, for what only a terminal shows: prompts on the
// screen before input is awaited, and the final wait for one key press.
#include "dialogue_cases.hpp"
#include "program_under_test.hpp"
#include "terminal_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>

namespace {

using std::chrono::milliseconds;

const std::string kTitleAndFirstPrompt = kTitle + "\r\n" + kFirstPrompt;
const std::string kPausePrompt = SOMMA_PAUSE_PROMPT;

std::size_t timesShown(const std::string& screen, const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) {
        ++count;
    }
    return count;
}

// The program at its final wait: one half and one third typed at the prompts, each step checked
// on the screen, the pause prompt shown and the terminal in single-key mode.
class AtThePause : public testing::Test {
protected:
    void SetUp() override {
        session.emplace(programUnderTest().command);
        ASSERT_TRUE(session->waitForScreen(kTitleAndFirstPrompt)) << session->screen();
        EXPECT_EQ(session->screen(), kTitleAndFirstPrompt) << "the program wrote more before input";

        session->type("1 2\r");
        ASSERT_TRUE(session->waitForScreen("1 2\r\n" + kSecondPrompt))
            << session->screen();

        session->type("1 3\r");
        ASSERT_TRUE(session->waitForScreen(
            "1 3\r\n" + kResultText + "5/6\r\n\r\n" + kPausePrompt))
            << session->screen();
        ASSERT_TRUE(session->waitForKeyMode()) << "the program never waited for a single key";
    }

    // Expects the program to have ended by itself with status 0, the pause prompt shown once
    // and its line ended, the key unechoed, and the terminal given back.
    void expectEndedByAKey() {
        ASSERT_TRUE(session->waitForEnd()) << "still waiting";
        EXPECT_TRUE(WIFEXITED(session->status()) && WEXITSTATUS(session->status()) == 0);
        EXPECT_TRUE(session->waitForScreen(kPausePrompt + "\r\n")) << "the pause did not end its line";
        EXPECT_EQ(session->screen().substr(session->screen().size() - kPausePrompt.size() - 2),
                  kPausePrompt + "\r\n")
            << "the key was echoed";
        EXPECT_EQ(timesShown(session->screen(), kPausePrompt), 1U) << session->screen();
        EXPECT_TRUE(session->lineModeAndEcho()) << "echo and line mode were not given back";
    }

    std::optional<TerminalSession> session;
};

struct WaitEnding {
    const char* name;
    std::vector<std::string> keys;  // typed gap apart
    int signal;                     // the signal that ends the program, or 0 for exit status 0
    milliseconds gap{5};
};

void PrintTo(const WaitEnding& ending, std::ostream* os) { *os << ending.name; }

class PauseOnTerminal : public AtThePause, public testing::WithParamInterface<WaitEnding> {};

TEST_P(PauseOnTerminal, EndsOnOneKeyAndGivesTheTerminalBack) {
    const WaitEnding& ending = GetParam();
    for (const std::string& keys : ending.keys) {
        session->type(keys);
        std::this_thread::sleep_for(ending.gap);
    }
    if (ending.signal == 0) {
        expectEndedByAKey();
    } else {
        ASSERT_TRUE(session->waitForEnd()) << "still waiting after the key";
        ASSERT_TRUE(WIFSIGNALED(session->status()));
        EXPECT_EQ(WTERMSIG(session->status()), ending.signal);
        EXPECT_TRUE(session->lineModeAndEcho()) << "echo and line mode were not given back";
    }
    EXPECT_EQ(session->nextLineRead(), "z\n") << "the key left bytes behind for the next reader";
}

// A paste with a command line in it that must not reach the shell; and Ctrl-C pressed just
// after the key, while the rest of its burst is awaited.
const std::string kPaste = "x" + std::string(100, 'b') + "\recho LEAK\r";

INSTANTIATE_TEST_SUITE_P(
    Endings, PauseOnTerminal,
    testing::Values(WaitEnding{"a_letter", {"x"}, 0}, WaitEnding{"an_arrow_key", {"\x1b[A"}, 0},
                    WaitEnding{"a_long_paste", {kPaste}, 0},
                    WaitEnding{"end_of_input", {"\x04"}, 0},
                    WaitEnding{"ctrl_c", {"\x03"}, SIGINT},
                    WaitEnding{"ctrl_backslash", {"\x1c"}, SIGQUIT},
                    WaitEnding{"a_key_then_ctrl_c", {"x", "\x03"}, SIGINT}),
    [](const testing::TestParamInfo<WaitEnding>& caseInfo) { return std::string(caseInfo.param.name); });

// Every signal whose default action ends a process, sent while the program waits for its key:
// each must end it by that same signal, with the terminal given back first. The list is the
// kernel's, written out here rather than taken from the program; SIGKILL cannot be caught, and
// the C library keeps 32 and 33 for itself.
std::vector<int> endingSignals() {
    std::vector<int> signals{SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,
                             SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM,
                             SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,
                             SIGSYS};
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        signals.push_back(signal);
    }
    return signals;
}

// How the program ends by the signal: AddressSanitizer, when the program has it, answers a
// fault signal with its report and an abort, after the wait has given the terminal back.
int expectedEnding(int signal) {
    const bool claimedBySanitizer = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE;
    return SOMMA_PROGRAM_SANITIZED && claimedBySanitizer ? SIGABRT : signal;
}

class SignalDuringPause : public AtThePause, public testing::WithParamInterface<int> {};

TEST_P(SignalDuringPause, EndsTheProgramByItAndGivesTheTerminalBack) {
    const int signal = GetParam();
    session->sendSignal(signal);
    ASSERT_TRUE(session->waitForEnd()) << "still waiting after the signal";
    ASSERT_TRUE(WIFSIGNALED(session->status()));
    EXPECT_EQ(WTERMSIG(session->status()), expectedEnding(signal));
    EXPECT_TRUE(session->lineModeAndEcho()) << "echo and line mode were not given back";
    EXPECT_EQ(session->nextLineRead(), "z\n");
}

INSTANTIATE_TEST_SUITE_P(KillingSignals, SignalDuringPause, testing::ValuesIn(endingSignals()),
                         [](const testing::TestParamInfo<int>& signalInfo) {
                             const int signal = signalInfo.param;
                             return signal >= SIGRTMIN ? "RTMIN_" + std::to_string(signal - SIGRTMIN)
                                                       : std::string(sigabbrev_np(signal));
                         });

TEST_F(AtThePause, WaitsForAKey) {
    std::this_thread::sleep_for(milliseconds(300));
    ASSERT_TRUE(session->running()) << "the program did not wait for a key";
    session->type("x");
    expectEndedByAKey();
}

// Ctrl-C typed after a key was reported and before it was read: the terminal discards the key
// as it signals, so a read that waited would hold the signal up until another key. The read
// is held up so that Ctrl-C certainly falls between. (A key read before strace was ready ends
// the wait: that attempt did not happen as meant, and another is made.)
TEST(PauseOnTerminal, SignalKeyBetweenAKeyAndItsReadEndsTheWait) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        TerminalSession session(programUnderTest().command);
        session.type("1 2 1 3\r");
        ASSERT_TRUE(session.waitForScreen(kPausePrompt));
        ASSERT_TRUE(session.waitForKeyMode());
        {
            DelayedSystemCalls delayedReads(session.pid(), "read", SYS_read);
            session.type("x");
            if (!delayedReads.waitUntilHeld()) {
                continue;
            }
            session.type("\x03");
            // The read goes on only once the terminal has processed Ctrl-C, discarding the key.
            ASSERT_TRUE(eventually([&] { return session.signalPending(SIGINT); })) << "Ctrl-C was not processed";
        }
        ASSERT_TRUE(session.waitForEnd()) << "Ctrl-C waits for another key";
        ASSERT_TRUE(WIFSIGNALED(session.status()));
        EXPECT_EQ(WTERMSIG(session.status()), SIGINT);
        EXPECT_TRUE(session.lineModeAndEcho()) << "echo and line mode were not given back";
        return;
    }
    FAIL() << "the key was read before strace could hold the read, in each of 3 attempts";
}

// Ctrl-Z, then a key at once: the stop came first, so the key does not answer the wait. The
// wait for input is held up so that both certainly arrive before it looks. (Here the kernel
// drops the stop, as the program leads its session; the wait goes on for a new key.)
TEST_F(AtThePause, KeyRightAfterCtrlZIsNotTheAnswer) {
    {
        DelayedSystemCalls delayedWaits(session->pid(), "pselect6", SYS_pselect6);
        ASSERT_TRUE(delayedWaits.waitUntilHeld()) << "the program never waited for input";
        session->type("\x1a" "x");
        // The wait goes on only once the terminal has processed both: the stop noted, the key
        // queued behind it.
        ASSERT_TRUE(eventually([&] { return session->signalPending(SIGTSTP) && session->inputQueued() == 1; }))
            << "Ctrl-Z and the key were not processed";
    }
    std::this_thread::sleep_for(milliseconds(300));
    ASSERT_TRUE(session->running()) << "the key after Ctrl-Z ended the wait";
    session->type("y");
    expectEndedByAKey();
}

TEST_F(AtThePause, HangUpEndsTheWait) {
    session->hangUp();
    EXPECT_TRUE(session->waitForEnd()) << "still waiting after the terminal went away";
}

// A continue that follows no stop changes nothing: the prompt is not written again, and the
// terminal is not taken again, which would drop a key typed just then.
TEST_F(AtThePause, ContinueWithoutAStopChangesNothing) {
    session->sendSignal(SIGCONT);
    std::this_thread::sleep_for(milliseconds(100));
    session->sendSignal(SIGCONT);
    session->type("x");
    expectEndedByAKey();
}

// The program leads the session of its terminal, so the kernel drops the stops Ctrl-Z asks
// for (no shell could bring it back): nothing happened, and nothing is written again.
TEST_F(AtThePause, StopThatCannotHappenChangesNothing) {
    for (int press = 0; press < 3; ++press) {
        session->type("\x1a");
        std::this_thread::sleep_for(milliseconds(100));
    }
    ASSERT_TRUE(session->running()) << "Ctrl-Z ended the wait";
    session->type("x");
    expectEndedByAKey();
}

// The burst's bounds: bytes less than 20 ms apart belong to it, for at most a second after the
// key; a key after a quiet interval, or after that second, is left for whatever reads next.
// These tests keep time themselves, and a loaded machine can make them late, for seconds at a
// time: each attempt measures the gaps it really made and counts only when they were as meant;
// attempts go on for up to a minute before the test says it could not keep its timing.
class Burst : public testing::Test {
protected:
    // While it lives, this thread runs before every ordinary one, where the system allows it.
    class RealTimePriority {
    public:
        RealTimePriority() : changed_(pthread_getschedparam(pthread_self(), &policy_, &before_) == 0) {
            const sched_param realTime{1};
            changed_ = changed_ && pthread_setschedparam(pthread_self(), SCHED_FIFO, &realTime) == 0;
        }
        ~RealTimePriority() {
            if (changed_) {
                pthread_setschedparam(pthread_self(), policy_, &before_);
            }
        }
        RealTimePriority(const RealTimePriority&) = delete;
        RealTimePriority& operator=(const RealTimePriority&) = delete;

    private:
        int policy_ = SCHED_OTHER;
        sched_param before_{};
        bool changed_;
    };

    // Attempts go on until kTimedAttempts kept their timing or kTrying has passed, whichever is
    // first; a test judges the program by the attempts that kept it.
    static constexpr int kTimedAttempts = 8;
    static constexpr std::chrono::seconds kTrying{60};
    class Attempts {
    public:
        bool more() const { return timed_ < kTimedAttempts && std::chrono::steady_clock::now() < giveUp_; }
        // Counts an attempt whose widest gap was `gap`; true when that is within [least, most).
        bool kept(milliseconds gap, milliseconds least, milliseconds most) {
            ++made_;
            closest_ = std::min(closest_, std::max(least - gap, gap - most + milliseconds(1)));
            const bool kept = gap >= least && gap < most;
            timed_ += kept ? 1 : 0;
            return kept;
        }
        int timed() const { return timed_; }
        std::string notKept() const {
            return "could not keep the timing in " + std::to_string(made_) + " attempts over " +
                   std::to_string(kTrying.count()) + " s (the closest missed by " +
                   std::to_string(closest_.count()) + " ms): the machine is too busy";
        }

    private:
        std::chrono::steady_clock::time_point giveUp_ = std::chrono::steady_clock::now() + kTrying;
        int made_ = 0;
        int timed_ = 0;
        milliseconds closest_ = milliseconds::max();
    };

    // Types each byte of text gap after the one before; returns the largest gap it made. The
    // typing runs at a real-time priority where the system allows it (as root), so that other
    // work on a busy machine does not hold it up.
    static milliseconds typeBytesApart(TerminalSession& session, const std::string& text, milliseconds gap) {
        const RealTimePriority priority;
        using Clock = std::chrono::steady_clock;
        auto due = Clock::now();
        auto last = due;
        milliseconds largest{0};
        for (char byte : text) {
            std::this_thread::sleep_until(due);
            const auto sent = Clock::now();
            session.type(std::string(1, byte));
            if (due != last) {
                largest = std::max(largest, std::chrono::duration_cast<milliseconds>(sent - last));
            }
            last = sent;
            due += gap;
        }
        return largest;
    }

    static std::unique_ptr<TerminalSession> atThePause() {
        auto session = std::make_unique<TerminalSession>(programUnderTest().command);
        session->type("1 2 1 3\r");
        EXPECT_TRUE(session->waitForScreen(kPausePrompt)) << session->screen();
        EXPECT_TRUE(session->waitForKeyMode());
        return session;
    }
};

// A paste the terminal delivers a byte every 5 ms (80 pieces, more than any count of pieces
// the burst could be bounded by) is one burst: none of it reaches the next reader.
TEST_F(Burst, PasteInPiecesIsDroppedWhole) {
    Attempts attempts;
    while (attempts.more()) {
        const auto session = atThePause();
        const milliseconds largest = typeBytesApart(*session, kPaste.substr(0, 80), milliseconds(5));
        ASSERT_TRUE(session->waitForEnd());
        if (attempts.kept(largest, milliseconds(0), milliseconds(15))) {
            EXPECT_EQ(session->nextLineRead(), "z\n") << "the paste left bytes behind for the next reader";
            EXPECT_TRUE(session->waitForScreen(kPausePrompt + "\r\n")) << "the paste was echoed";
            return;
        }
    }
    FAIL() << attempts.notKept();
}

// A key 35 ms after the last byte is past the 20 ms quiet interval: it is the next reader's.
// (The program may see it late on a loaded machine, as part of the burst; one attempt in a few
// must leave it.)
TEST_F(Burst, KeyAfterAQuietIntervalIsLeftForTheNextReader) {
    Attempts attempts;
    while (attempts.more()) {
        const auto session = atThePause();
        const milliseconds gap = typeBytesApart(*session, "xy", milliseconds(35));
        ASSERT_TRUE(session->waitForEnd());
        const std::string next = session->nextLineRead();
        if (attempts.kept(gap, milliseconds(35), milliseconds(46)) && next == "yz\n") {
            return;
        }
    }
    FAIL() << (attempts.timed() == 0 ? attempts.notKept()
                                     : "the key after a quiet interval was dropped in each of " +
                                           std::to_string(attempts.timed()) + " timed attempts");
}

// Bytes that never stop arriving end the burst a second after the key: the program ends while
// they still come, and what comes after reaches the next reader.
TEST_F(Burst, EndsASecondAfterTheKey) {
    Attempts attempts;
    while (attempts.more()) {
        const auto session = atThePause();
        const milliseconds firstSecond = typeBytesApart(*session, std::string(180, 'b'), milliseconds(5));
        const bool endedBeforeTheBytes = !session->running();
        const milliseconds rest = typeBytesApart(*session, std::string(200, 'b'), milliseconds(5));
        ASSERT_TRUE(session->waitForEnd());
        if (attempts.kept(std::max(firstSecond, rest), milliseconds(0), milliseconds(15))) {
            EXPECT_FALSE(endedBeforeTheBytes) << "the burst ended within the first 0.9 s of steady bytes";
            EXPECT_NE(session->nextLineRead(), "z\n") << "the burst went on as long as the bytes came";
            return;
        }
    }
    FAIL() << attempts.notKept();
}

// Where nobody can see the result, or the keys do not reach the program, there is no wait: the
// prompt is written, and the program ends by itself with the terminal untouched.
struct UnseenSeat {
    const char* name;
    Seat seat;
    bool promptOnTerminal;
};

void PrintTo(const UnseenSeat& seat, std::ostream* os) { *os << seat.name; }

class NoWait : public testing::TestWithParam<UnseenSeat> {};

TEST_P(NoWait, WritesThePromptAndEndsByItself) {
    TerminalSession session(programUnderTest().command, GetParam().seat);
    session.type("1 2 1 3\r");
    ASSERT_TRUE(session.waitForEnd()) << "the program waited: " << session.screen();
    EXPECT_TRUE(WIFEXITED(session.status()) && WEXITSTATUS(session.status()) == 0);
    if (GetParam().promptOnTerminal) {
        EXPECT_TRUE(session.waitForScreen(kPausePrompt + "\r\n")) << session.screen();
    }
    EXPECT_TRUE(session.lineModeAndEcho());
}

INSTANTIATE_TEST_SUITE_P(
    Seats, NoWait,
    testing::Values(UnseenSeat{"output_not_on_the_terminal", Seat::outputElsewhere, false},
                    UnseenSeat{"not_the_controlling_terminal", Seat::notControllingTerminal, true}),
    [](const testing::TestParamInfo<UnseenSeat>& seatInfo) { return std::string(seatInfo.param.name); });

// An earlier program left the terminal non-blocking: the dialogue still waits for the typing.
TEST(Dialogue, WaitsForTheTypingOnANonBlockingTerminal) {
    TerminalSession session(programUnderTest().command, Seat::nonBlockingInput);
    ASSERT_TRUE(session.waitForScreen(kTitleAndFirstPrompt)) << session.screen();
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(session.screen(), kTitleAndFirstPrompt) << "the program read no input and went on";
    session.type("1 2 1 3\r");
    EXPECT_TRUE(session.waitForScreen(kResultText + "5/6\r\n")) << session.screen();
    ASSERT_TRUE(session.waitForKeyMode());
    session.type("x");
    EXPECT_TRUE(session.waitForEnd());
}

// An orphaned background job cannot be stopped to wait for the terminal, and no shell will
// bring it to the foreground: its wait ends at once, as a read of the terminal would fail.
TEST(PauseOnTerminal, OrphanedBackgroundJobDoesNotWait) {
    TerminalSession session(programUnderTest().command, Seat::orphanedBackgroundJob);
    ASSERT_TRUE(session.waitForEnd()) << "the orphaned job is still waiting";
    EXPECT_TRUE(WIFEXITED(session.status()) && WEXITSTATUS(session.status()) == 0);
    EXPECT_TRUE(session.waitForScreen(kPausePrompt + "\r\n")) << session.screen();
    EXPECT_TRUE(session.lineModeAndEcho());
}

}  // namespace
