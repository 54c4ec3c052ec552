// The terminal on standard input as the final wait uses it: taken into single-key mode, a key
// read from it without ever waiting, and given back as it was.
#pragma once

#include <termios.h>

// Who may use the terminal on standard input now.
enum class TerminalUse {
    ours,        // the process is in its foreground process group
    background,  // another job is in the foreground
    lost,        // it is no longer the controlling terminal (hung up, or the session ended)
};

TerminalUse terminalUse();

// Whether standard output goes to the terminal on standard input, where a shell prints what
// it has to say while the process is stopped.
bool outputOnTheKeyboardsTerminal();

// What a read of the terminal in single-key mode found.
enum class KeyRead {
    key,         // at least one byte
    nothing,     // nothing there now (a signal key flushed what had arrived)
    inputEnded,  // the terminal hung up, or fails
};

// Changed only while the routed signals are blocked, SIGTTOU among them, so that changing it
// never stops the process; and changed only from the foreground, since the terminal's modes
// belong to whichever job the user is talking to. Given back when the object ends.
class KeyboardTerminal {
public:
    KeyboardTerminal();
    ~KeyboardTerminal();
    KeyboardTerminal(const KeyboardTerminal&) = delete;
    KeyboardTerminal& operator=(const KeyboardTerminal&) = delete;

    // Single-key mode without echo. It first waits until what was
    // written, the pause prompt included, has reached the screen, then discards whatever was
    // typed before: a key pressed before the user could see the prompt does not end the wait.
    void take();

    // The settings from before take(), put back when the process is in the foreground. In the
    // background the shell has set the modes it needs, and they are left alone.
    void giveBack();

    // Whether the terminal is still as take() set it: false once it was given back, or once
    // someone else (a shell, while the process was stopped) has changed its settings.
    bool stillTaken() const;

    // Reads what has arrived, without ever waiting: a signal key typed after input was
    // reported has flushed it, and a read that waited would hold the signal up until another
    // key.
    KeyRead readKey() const;

    // Discards whatever has arrived and not been read.
    static void discardInput();

private:
    // Whether the settings now are the given ones.
    static bool holds(const termios& now, const termios& settings);

    termios settingsBefore_{};
    termios singleKey_{};
    int keys_;
    bool taken_ = false;
    bool everTaken_ = false;
};
