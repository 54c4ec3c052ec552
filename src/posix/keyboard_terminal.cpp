#include "keyboard_terminal.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TerminalUse terminalUse() {
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    if (foreground == -1) {
        return TerminalUse::lost;
    }
    return foreground == getpgrp() ? TerminalUse::ours : TerminalUse::background;
}

bool outputOnTheKeyboardsTerminal() {
    struct stat input {};
    struct stat output {};
    return fstat(STDIN_FILENO, &input) == 0 && fstat(STDOUT_FILENO, &output) == 0 &&
           S_ISCHR(output.st_mode) && input.st_rdev == output.st_rdev;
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

KeyboardTerminal::KeyboardTerminal()
    // The keyboard's own descriptor, not standard input's: its non-blocking flag is this
    // process's alone, where the shell would find it on standard input after a stop. Standard
    // input is the controlling terminal whenever the wait reads it.
    : keys_(open("/dev/tty", O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {}

KeyboardTerminal::~KeyboardTerminal() {
    giveBack();
    if (keys_ != -1) {
        close(keys_);
    }
}

KeyRead KeyboardTerminal::readKey() const {
    std::array<char, 64> key{};
    const ssize_t n = read(keys_, key.data(), key.size());
    if (n > 0) {
        return KeyRead::key;
    }
    // Single-key mode gives end of input only for a hung-up terminal.
    return n < 0 && errno == EAGAIN ? KeyRead::nothing : KeyRead::inputEnded;
}

void KeyboardTerminal::discardInput() { tcflush(STDIN_FILENO, TCIFLUSH); }
