#include "keyboard_terminal.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <iterator>

#include <sys/select.h>
#include <unistd.h>

TerminalUse terminalUse() {
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    if (foreground == -1) {
        return TerminalUse::lost;
    }
    return foreground == getpgrp() ? TerminalUse::ours : TerminalUse::background;
}

void KeyboardTerminal::take() {
    termios now{};
    if (taken_ || tcgetattr(STDIN_FILENO, &now) != 0) {
        return;
    }
    // A terminal that still holds the single-key mode (the process was stopped by SIGSTOP,
    // and the shell left the modes alone) is given back later as it was before the wait.
    if (!(everTaken_ && holds(now, singleKey_))) {
        settingsBefore_ = now;
    }
    singleKey_ = settingsBefore_;
    singleKey_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    singleKey_.c_cc[VMIN] = 1;
    singleKey_.c_cc[VTIME] = 0;
    // TCSAFLUSH: output drained first, typed-ahead input discarded.
    taken_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &singleKey_) == 0;
    everTaken_ = everTaken_ || taken_;
    // As the terminal holds them, which is what a later look compares with.
    tcgetattr(STDIN_FILENO, &singleKey_);
}

void KeyboardTerminal::giveBack() {
    if (taken_ && terminalUse() == TerminalUse::ours) {
        tcsetattr(STDIN_FILENO, TCSANOW, &settingsBefore_);
    }
    taken_ = false;
}

bool KeyboardTerminal::stillTaken() const {
    termios now{};
    return taken_ && tcgetattr(STDIN_FILENO, &now) == 0 && holds(now, singleKey_);
}

bool KeyboardTerminal::holds(const termios& now, const termios& settings) {
    return now.c_iflag == settings.c_iflag && now.c_oflag == settings.c_oflag &&
           now.c_cflag == settings.c_cflag && now.c_lflag == settings.c_lflag &&
           std::equal(std::begin(now.c_cc), std::end(now.c_cc), std::begin(settings.c_cc));
}

bool inputArrives(const timespec* timeout, const sigset_t* mask) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(STDIN_FILENO, &readable);
    const int ready = pselect(STDIN_FILENO + 1, &readable, nullptr, nullptr, timeout, mask);
    return ready > 0 || (ready < 0 && errno != EINTR);
}

namespace {

constexpr long kNanosecondsPerSecond = 1'000'000'000;

timespec now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

// to - from, or zero when to is not after from.
timespec until(const timespec& to, const timespec& from) {
    long long nanoseconds = (static_cast<long long>(to.tv_sec) - from.tv_sec) * kNanosecondsPerSecond +
                            (to.tv_nsec - from.tv_nsec);
    nanoseconds = std::max(nanoseconds, 0LL);
    return timespec{static_cast<time_t>(nanoseconds / kNanosecondsPerSecond),
                    static_cast<long>(nanoseconds % kNanosecondsPerSecond)};
}

bool operator<(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

}  // namespace

void takeKeyAndDropTheBurst() {
    std::array<char, 64> key{};
    if (read(STDIN_FILENO, key.data(), key.size()) <= 0) {
        return;  // end of input or a hang-up: nothing more will come
    }
    // The burst is bounded by time, not by how many pieces it arrives in: a paste the terminal
    // delivers a byte at a time is one burst all the same.
    const timespec quietInterval{0, 20'000'000};
    timespec burstEnd = now();
    burstEnd.tv_sec += 1;
    for (;;) {
        tcflush(STDIN_FILENO, TCIFLUSH);
        const timespec start = now();
        if (!(start < burstEnd)) {
            return;
        }
        const timespec left = until(burstEnd, start);
        const timespec wait = left < quietInterval ? left : quietInterval;
        if (!inputArrives(&wait, nullptr)) {
            return;
        }
    }
}
