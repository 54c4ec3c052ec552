// The terminal on standard input as the final wait uses it: taken into single-key mode, one key
// read with the rest of its burst, and given back as it was.
#pragma once

#include <csignal>
#include <termios.h>

// Who may use the terminal on standard input now.
enum class TerminalUse {
    ours,        // the process is in its foreground process group
    background,  // another job is in the foreground
    lost,        // it is no longer the controlling terminal (hung up, or the session ended)
};

TerminalUse terminalUse();

// Changed only while the routed signals are blocked, SIGTTOU among them, so that changing it
// never stops the process; and changed only from the foreground, since the terminal's modes
// belong to whichever job the user is talking to.
class KeyboardTerminal {
public:
    // Single-key mode without echo. It first waits until what was written, the pause prompt
    // included, has reached the screen, then discards whatever was typed before: a key pressed
    // before the user could see the prompt does not end the wait.
    void take();

    // The settings from before take(), put back when the process is in the foreground. In the
    // background the shell has set the modes it needs, and they are left alone.
    void giveBack();

    // Whether the terminal is still as take() set it: false once it was given back, or once
    // someone else (a shell, while the process was stopped) has changed its settings.
    bool stillTaken() const;

private:
    // Whether the settings now are the given ones.
    static bool holds(const termios& now, const termios& settings);

    termios settingsBefore_{};
    termios singleKey_{};
    bool taken_ = false;
    bool everTaken_ = false;
};

// Waits until standard input has something to read, or for at most timeout (nullptr: however
// long it takes), under mask (nullptr: the current one). False when the time ran out or a
// signal came first; true also when standard input fails, so that its read ends the wait.
bool inputArrives(const timespec* timeout, const sigset_t* mask);

// Reads the key, and discards whatever else of the same burst arrives: the rest of a paste or
// of a line typed ahead, an arrow's escape sequence. Bytes that keep arriving less than 20 ms
// apart belong to the burst, for at most a second after the key. A key typed after a quiet
// interval (the repeats of a held key begin later) is left for whatever reads next.
void takeKeyAndDropTheBurst();
