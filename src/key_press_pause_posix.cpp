#include "key_press_pause.hpp"

#include "keyboard_terminal.hpp"
#include "signal_routing.hpp"

#include <iostream>

#include <unistd.h>

// POSIX shells have no PAUSE, so the program provides it: the prompt, then one key read at the
// terminal in single-key mode without echo. While the terminal is in that mode the program
// behaves like the full-screen programs people trust: whatever stops or ends it gives the
// terminal back first, a stopped wait takes the terminal again on fg, and no typed text is
// left for the shell.
//
// Signals are handled synchronously: the routing blocks them and lets them in only while the
// loop waits for input, where a handler merely notes them; the loop then acts in ordinary
// code, where it may change the terminal and the signal actions freely.
namespace {

const char pausePrompt[] = "Premere un tasto per continuare . . . ";

// Returns once a key was pressed, input ended, or the terminal was lost, possibly with the
// terminal still taken; ends the process when an ending signal arrives.
void awaitKey(SignalRouting& signals, KeyboardTerminal& terminal) {
    bool promptOnScreen = true;
    for (;;) {
        const NotedSignals noted = signals.takeNoted();
        if (noted.ending != 0) {
            terminal.giveBack();
            signals.endProcessBy(noted.ending);  // the process ends here
        }
        if (noted.continued && !terminal.stillTaken()) {
            // A continue alone changes nothing. But when someone else has changed the
            // terminal meanwhile (a shell, while the process was stopped by SIGSTOP), the
            // prompt was printed over too: both are set up again.
            terminal.giveBack();
            promptOnScreen = false;
        }
        const TerminalUse use = terminalUse();
        if (use == TerminalUse::lost) {
            return;
        }
        if (noted.stopping != 0 || use == TerminalUse::background) {
            // A background job that wants the terminal stops like one that reads it.
            terminal.giveBack();
            if (signals.stopProcessBy(noted.stopping != 0 ? noted.stopping : SIGTTIN)) {
                // The shell has used the terminal meanwhile and printed over the prompt.
                promptOnScreen = false;
            } else if (terminalUse() != TerminalUse::ours) {
                // No shell will bring this job back to the terminal (it is orphaned, or it
                // ignores SIGTTIN): the wait ends as a read of the terminal would fail.
                return;
            }
            // A stop the kernel dropped (the job leads its own session) changed nothing on
            // the screen; the terminal is taken again below.
            continue;
        }
        if (!promptOnScreen) {
            std::cout << pausePrompt << std::flush;
            promptOnScreen = true;
        }
        terminal.take();
        // A key, end of input or a hang-up ends the wait; a signal is looked at above.
        if (inputArrives(nullptr, signals.waitingMask())) {
            takeKeyAndDropTheBurst();
            return;
        }
    }
}

void waitForKeyPress() {
    SignalRouting signals;
    KeyboardTerminal terminal;
    awaitKey(signals, terminal);
    // Given back before the routing ends: a signal that came after the key (Ctrl-C right after
    // it) is delivered when the routing ends, and must find the terminal as it was.
    terminal.giveBack();
}

}  // namespace

void pauseForKeyPress() {
    std::cout << pausePrompt << std::flush;
    // The wait keeps the result on a screen until it has been read, so it needs a person at
    // the keyboard and the output on the screen: standard input and output both terminals.
    // (Standard input must also be the controlling terminal, whose keys reach this process;
    // the wait ends at once where it is not.)
    if (isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1) {
        waitForKeyPress();
    }
    std::cout << std::endl;
}
